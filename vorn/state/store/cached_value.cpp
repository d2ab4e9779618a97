/*
 * Turns a cached container value into an engine value; the mutable read builds a map's value once
 * and keeps it, while the const read builds it afresh unless a kept one exists.
 */
#include "vorn/state/store/cached_value.h"

#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

VornValue build_map_value(const CachedValue::Map& map) {
    ValueMap out;
    out.reserve(map.entries.size());
    for (const auto& [key, value] : map.entries)
        out.emplace(key, value);
    return VornValue::from_map(std::move(out));
}

}  // namespace

VornValue CachedValue::value() {
    if (Map* map = get<Map>()) {
        // Once kept, the value no longer follows `entries`, so changing them later would go
        // unseen.
        if (!map->map_value) map->map_value = build_map_value(*map);
        return *map->map_value;
    }
    return value_readonly();
}

VornValue CachedValue::value_readonly() const {
    return std::visit(
        Overloaded{
            [](const Plain& plain) { return plain.value; },
            [](const Text& text) { return text.text; },
            [](const Map& map) { return map.map_value ? *map.map_value : build_map_value(map); },
        },
        value_);
}

}  // namespace vorn
