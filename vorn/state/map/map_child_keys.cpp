#include "vorn/state/map/map_child_keys.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

MapChildKeys::MapChildKeys(const MapChildKeys& other) {
    if (const auto* array = std::get_if<Array>(&other.form_))
        form_ = *array;
    else
        form_ = std::make_unique<Table>(*std::get<TableBox>(other.form_));
}

MapChildKeys& MapChildKeys::operator=(const MapChildKeys& other) {
    if (this != &other) *this = MapChildKeys(other);
    return *this;
}

const InternalString* MapChildKeys::get(const ContainerID& child) const {
    const Link* link = find(child);
    return link ? &link->key : nullptr;
}

const MapChildKeys::Link* MapChildKeys::find(const ContainerID& child) const {
    if (const auto* array = std::get_if<Array>(&form_)) {
        const auto at = std::find_if(array->begin(), array->end(),
                                     [&](const auto& pair) { return pair.first == child; });
        return at == array->end() ? nullptr : &at->second;
    }
    const Table& table = *std::get<TableBox>(form_);
    const auto at = table.find(child);
    return at == table.end() ? nullptr : &at->second;
}

MapChildKeys::Link* MapChildKeys::find(const ContainerID& child) {
    return const_cast<Link*>(std::as_const(*this).find(child));
}

void MapChildKeys::add(const ContainerID& child, const InternalString& key) {
    if (Link* link = find(child)) {
        link->key = key;
        ++link->holders;
        return;
    }
    if (auto* array = std::get_if<Array>(&form_)) {
        if (array->size() < kMaxArrayLen) {
            array->emplace_back(child, Link{key});
            return;
        }
        form_ = std::make_unique<Table>(std::make_move_iterator(array->begin()),
                                        std::make_move_iterator(array->end()));
    }
    std::get<TableBox>(form_)->emplace(child, Link{key});
}

MapChildKeys::Release MapChildKeys::release(const ContainerID& child, std::string_view key) {
    Link* link = find(child);
    if (!link) return Release::Gone;
    if (--link->holders == 0) {
        erase(child);
        return Release::Gone;
    }
    return link->key == key ? Release::Orphaned : Release::Kept;
}

void MapChildKeys::set_key(const ContainerID& child, const InternalString& key) {
    Link* link = find(child);
    if (!link) fatal("a map's child index lost a child that a key still holds");
    link->key = key;
}

void MapChildKeys::erase(const ContainerID& child) {
    if (auto* array = std::get_if<Array>(&form_)) {
        const auto at = std::find_if(array->begin(), array->end(),
                                     [&](const auto& pair) { return pair.first == child; });
        if (&*at != &array->back()) *at = std::move(array->back());
        array->pop_back();
        return;
    }
    Table& table = *std::get<TableBox>(form_);
    table.erase(child);
    if (table.size() <= kMaxArrayLen) {
        Array array(std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
        form_ = std::move(array);
    }
}

size_t MapChildKeys::size() const {
    if (const auto* array = std::get_if<Array>(&form_)) return array->size();
    return std::get<TableBox>(form_)->size();
}

}  // namespace vorn
