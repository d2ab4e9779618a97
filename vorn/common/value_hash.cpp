// How a value is fed to KeyHasher when it is part of a hash key (style values, for instance).
#include <algorithm>
#include <bit>
#include <cmath>

#include "vorn/common/value.h"

namespace vorn {

namespace {

// NaNs with different sign or payload bits are fed as one pattern, and the two zeros as 0, so
// values that should count as the same key cannot hash apart through their bits. Other doubles
// keep their exact bits.
uint64_t double_bits(double v) {
    if (std::isnan(v)) return 0x7ff8000000000000ULL;
    if (v == 0.0) return 0;  // 0.0 and -0.0 alike
    return std::bit_cast<uint64_t>(v);
}

}  // namespace

// Feeds the kind first, then the payload, so Bool true and I64 1 differ although both feed a
// payload of 1. Lists and maps recurse into this function, one call deep per nesting level.
void hash_key(KeyHasher& h, const VornValue& value) {
    h.write_u64(static_cast<uint64_t>(value.kind()));
    switch (value.kind()) {
        case VornValue::Kind::Null:
            return;
        case VornValue::Kind::Bool:
            h.write_u64(value.as_bool() ? 1 : 0);
            return;
        case VornValue::Kind::Double:
            h.write_u64(double_bits(value.as_double()));
            return;
        case VornValue::Kind::I64:
            // The cast is a one-to-one wrap, so negative numbers keep distinct inputs: -1 becomes
            // the largest 64-bit value.
            h.write_u64(static_cast<uint64_t>(value.as_i64()));
            return;
        case VornValue::Kind::Binary:
            h.write_bytes(value.as_binary());
            return;
        case VornValue::Kind::String:
            h.write_text(value.as_string());
            return;
        case VornValue::Kind::List:
            // The count marks where a list ends. [[1], 2] feeds counts 2 then 1, while [[1, 2]]
            // feeds 1 then 2; without counts the two would feed nearly the same sequence.
            h.write_u64(value.as_list().size());
            for (const VornValue& item : value.as_list())
                hash_key(h, item);
            return;
        case VornValue::Kind::Map: {
            // Entries in ascending key byte order, so that insertion order does not matter.
            const ValueMap& map = value.as_map();
            // Sorting pointers avoids copying keys and whole nested values.
            std::vector<const ValueMap::value_type*> entries;
            entries.reserve(std::max<size_t>(map.size(), 4));
            for (const auto& entry : map)
                entries.push_back(&entry);
            std::sort(entries.begin(), entries.end(),
                      [](const auto* a, const auto* b) { return a->first < b->first; });
            h.write_u64(map.size());
            for (const auto* entry : entries) {
                h.write_text(entry->first);
                hash_key(h, entry->second);
            }
            return;
        }
        case VornValue::Kind::Container:
            hash_key(h, value.as_container());
            return;
    }
}

}  // namespace vorn
