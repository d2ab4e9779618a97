// MapEntries: every key a map was ever written under, with its register, in ascending byte
// order of the key (a prefix first). Up to four keys live in a sorted array; a fifth turns it
// into a B-tree, and a removal that leaves four turns it back. A plain value, used by the
// thread that holds the document state's lock.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/btree/array_or_tree_iter.h"
#include "vorn/btree/btree.h"
#include "vorn/common/internal_string.h"
#include "vorn/state/map/map_diff.h"

namespace vorn {

struct MapEntry {
    InternalString key;
    MapValue value;
    bool operator==(const MapEntry&) const = default;
};

namespace detail {

// Each node caches the greatest key below it, for the sorted descent.
struct MapEntryCache {
    std::optional<InternalString> last;
    bool operator==(const MapEntryCache&) const = default;
};

struct MapEntryTrait {
    using Elem = MapEntry;
    using Cache = MapEntryCache;
    static Cache leaf_cache(const MapEntry& entry) { return {entry.key}; }
    static Cache combine(std::span<const Cache> children) {
        return children.empty() ? Cache{} : children.back();
    }
    static uint64_t length(const MapEntry&) { return 1; }
};

}  // namespace detail

class MapEntries {
public:
    static constexpr size_t kMaxArrayLen = 4;
    using Tree = BTree<detail::MapEntryTrait>;

    using Iter = ArrayOrTreeIter<Tree>;

    // The entries of `sorted`, given in strictly ascending key order (anything else is a fatal
    // error), built in one pass.
    static MapEntries from_sorted(std::vector<MapEntry> sorted);

    MapEntries() = default;
    MapEntries(const MapEntries& other);
    MapEntries& operator=(const MapEntries& other);
    MapEntries(MapEntries&&) noexcept = default;
    MapEntries& operator=(MapEntries&&) noexcept = default;

    // The key's register, tombstones included; nullptr for a key never written. Valid until
    // the entries change.
    const MapValue* get(std::string_view key) const;
    // Puts the register under the key; returns the one it replaced.
    std::optional<MapValue> insert(const InternalString& key, MapValue value);
    // Takes the key out; returns its register, or none when it has no entry.
    std::optional<MapValue> remove(std::string_view key);

    size_t size() const;
    bool empty() const { return size() == 0; }
    bool is_btree() const { return std::holds_alternative<TreeBox>(form_); }

    Iter begin() const;
    Iter end() const;

private:
    // Boxed: most maps hold a few keys, and every map would pay for the tree's size.
    using TreeBox = std::unique_ptr<Tree>;
    std::variant<std::vector<MapEntry>, TreeBox> form_;
};

}  // namespace vorn
