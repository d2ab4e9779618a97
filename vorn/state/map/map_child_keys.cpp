#include "vorn/state/map/map_child_keys.h"

#include <algorithm>

namespace vorn {

const InternalString* MapChildKeys::get(const ContainerID& child) const {
    if (const auto* array = std::get_if<Array>(&form_)) {
        const auto at = std::find_if(array->begin(), array->end(),
                                     [&](const auto& pair) { return pair.first == child; });
        return at == array->end() ? nullptr : &at->second;
    }
    const Table& table = std::get<Table>(form_);
    const auto at = table.find(child);
    return at == table.end() ? nullptr : &at->second;
}

void MapChildKeys::set(const ContainerID& child, const InternalString& key) {
    if (auto* array = std::get_if<Array>(&form_)) {
        const auto at = std::find_if(array->begin(), array->end(),
                                     [&](const auto& pair) { return pair.first == child; });
        if (at != array->end()) {
            at->second = key;
            return;
        }
        if (array->size() < kMaxArrayLen) {
            array->emplace_back(child, key);
            return;
        }
        Table table(std::make_move_iterator(array->begin()), std::make_move_iterator(array->end()));
        form_ = std::move(table);
    }
    std::get<Table>(form_).insert_or_assign(child, key);
}

std::optional<InternalString> MapChildKeys::remove(const ContainerID& child) {
    if (auto* array = std::get_if<Array>(&form_)) {
        const auto at = std::find_if(array->begin(), array->end(),
                                     [&](const auto& pair) { return pair.first == child; });
        if (at == array->end()) return std::nullopt;
        InternalString key = std::move(at->second);
        if (&*at != &array->back()) *at = std::move(array->back());
        array->pop_back();
        return key;
    }
    Table& table = std::get<Table>(form_);
    const auto at = table.find(child);
    if (at == table.end()) return std::nullopt;
    InternalString key = std::move(at->second);
    table.erase(at);
    if (table.size() <= kMaxArrayLen) {
        Array array(std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
        form_ = std::move(array);
    }
    return key;
}

size_t MapChildKeys::size() const {
    if (const auto* array = std::get_if<Array>(&form_)) return array->size();
    return std::get<Table>(form_).size();
}

}  // namespace vorn
