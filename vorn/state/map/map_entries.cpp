#include "vorn/state/map/map_entries.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

using Array = std::vector<MapEntry>;
using detail::MapEntryCache;

// Descends to the entry nearest `target`: at each node the first subtree whose greatest key
// is not below it; in the leaf, before (0) or after (1) the entry reached.
struct KeyPlace {
    std::string_view target;
    ChildPick find_child(std::span<const MapEntryCache> children) const {
        for (size_t i = 0; i < children.size(); ++i)
            if (!(children[i].last->as_str() < target)) return {i, true};
        return {children.size() - 1, false};
    }
    LeafPick find_in_leaf(const MapEntry& entry) const {
        return {target <= entry.key.as_str() ? 0u : 1u, true};
    }
};

// The first entry of the array whose key is not below `key`.
template <class A>
auto lower_bound_key(A& array, std::string_view key) {
    return std::lower_bound(
        array.begin(), array.end(), key,
        [](const MapEntry& e, std::string_view k) { return e.key.as_str() < k; });
}

// The leaf holding `key`, or none.
std::optional<LeafIndex> find_leaf(const MapEntries::Tree& tree, std::string_view key) {
    if (tree.empty()) return std::nullopt;
    const BTreeCursor at = tree.query(KeyPlace{key})->cursor;
    if (tree.elem(at.leaf).key.as_str() != key) return std::nullopt;
    return at.leaf;
}

}  // namespace

MapEntries MapEntries::from_sorted(std::vector<MapEntry> sorted) {
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (!(sorted[i - 1].key.as_str() < sorted[i].key.as_str()))
            fatal("map entries are built from keys out of order");
    }
    MapEntries entries;
    if (sorted.size() <= kMaxArrayLen)
        entries.form_ = std::move(sorted);
    else
        entries.form_ = std::make_unique<Tree>(Tree::from_elems(std::move(sorted)));
    return entries;
}

MapEntries::MapEntries(const MapEntries& other) {
    if (const auto* array = std::get_if<Array>(&other.form_))
        form_ = *array;
    else
        form_ = std::make_unique<Tree>(*std::get<TreeBox>(other.form_));
}

MapEntries& MapEntries::operator=(const MapEntries& other) {
    if (this != &other) *this = MapEntries(other);
    return *this;
}

const MapValue* MapEntries::get(std::string_view key) const {
    if (const auto* array = std::get_if<Array>(&form_)) {
        const auto at = lower_bound_key(*array, key);
        return at != array->end() && at->key.as_str() == key ? &at->value : nullptr;
    }
    const Tree& tree = *std::get<TreeBox>(form_);
    const std::optional<LeafIndex> leaf = find_leaf(tree, key);
    return leaf ? &tree.elem(*leaf).value : nullptr;
}

std::optional<MapValue> MapEntries::insert(const InternalString& key, MapValue value) {
    if (auto* array = std::get_if<Array>(&form_)) {
        const auto at = lower_bound_key(*array, key.as_str());
        if (at != array->end() && at->key == key) return std::exchange(at->value, std::move(value));
        if (array->size() < kMaxArrayLen) {
            // A map's keys come a few at a time, most often two or three (a node's id, kind
            // and text or marker): the first one makes room for three, and a fourth for all
            // the array holds.
            if (array->size() == array->capacity()) {
                const size_t room = array->empty() ? 3 : kMaxArrayLen;
                const auto index = at - array->begin();
                array->reserve(room);
                array->insert(array->begin() + index, MapEntry{key, std::move(value)});
                return std::nullopt;
            }
            array->insert(at, MapEntry{key, std::move(value)});
            return std::nullopt;
        }
        form_ = std::make_unique<Tree>(Tree::from_elems(std::move(*array)));
    }
    Tree& tree = *std::get<TreeBox>(form_);
    if (tree.empty()) {
        tree.push_back(MapEntry{key, std::move(value)});
        return std::nullopt;
    }
    const BTreeCursor at = tree.query(KeyPlace{key.as_str()})->cursor;
    if (tree.elem(at.leaf).key == key) {
        // The key stays, so the caches above the leaf stay as they are.
        return tree.update(at.leaf, [&](MapEntry& entry) -> std::optional<MapValue> {
            return std::exchange(entry.value, std::move(value));
        });
    }
    if (at.offset == 0) {
        tree.insert_before(at.leaf, MapEntry{key, std::move(value)});
    } else {
        tree.insert_after(at.leaf, MapEntry{key, std::move(value)});
    }
    return std::nullopt;
}

std::optional<MapValue> MapEntries::remove(std::string_view key) {
    if (auto* array = std::get_if<Array>(&form_)) {
        const auto at = lower_bound_key(*array, key);
        if (at == array->end() || at->key.as_str() != key) return std::nullopt;
        MapValue removed = std::move(at->value);
        array->erase(at);
        return removed;
    }
    Tree& tree = *std::get<TreeBox>(form_);
    const std::optional<LeafIndex> leaf = find_leaf(tree, key);
    if (!leaf) return std::nullopt;
    MapValue removed = tree.remove(*leaf).value;
    if (tree.size() <= kMaxArrayLen) {
        Array array;
        array.reserve(kMaxArrayLen);
        for (const MapEntry& entry : tree)
            array.push_back(entry);
        form_ = std::move(array);
    }
    return removed;
}

size_t MapEntries::size() const {
    if (const auto* array = std::get_if<Array>(&form_)) return array->size();
    return std::get<TreeBox>(form_)->size();
}

MapEntries::Iter MapEntries::begin() const {
    if (const auto* array = std::get_if<Array>(&form_)) return Iter(array->data());
    return Iter(std::get<TreeBox>(form_)->begin());
}

MapEntries::Iter MapEntries::end() const {
    if (const auto* array = std::get_if<Array>(&form_)) return Iter(array->data() + array->size());
    return Iter(std::get<TreeBox>(form_)->end());
}

}  // namespace vorn
