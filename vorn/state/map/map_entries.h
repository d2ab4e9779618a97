// MapEntries: every key a map was ever written under, with its register, in ascending byte
// order of the key (a prefix first). Up to four keys live in a sorted array; a fifth turns it
// into a B-tree, and a removal that leaves four turns it back. One word long, the array's
// length and room kept in the word's spare bits, as a document holds hundreds of thousands of
// maps. A plain value, used by the thread that holds the document state's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/btree/array_or_tree_iter.h"
#include "vorn/btree/btree.h"
#include "vorn/common/internal_string.h"
#include "vorn/state/map/map_diff.h"
#include "vorn/state/map/small_array_tag.h"

namespace vorn {

struct MapEntry {
    InternalString key;
    MapValue value;
    bool operator==(const MapEntry&) const = default;
};

// A document holds hundreds of thousands of maps of two or three entries each.
static_assert(sizeof(MapEntry) <= 40);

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
    static constexpr size_t kMaxArrayLen = small_array_tag::kMaxLen;
    using Tree = BTree<detail::MapEntryTrait>;

    using Iter = ArrayOrTreeIter<Tree>;

    // The entries of `sorted`, given in strictly ascending key order (anything else is a fatal
    // error), built in one pass.
    static MapEntries from_sorted(std::vector<MapEntry> sorted);

    MapEntries() = default;
    MapEntries(const MapEntries& other);
    MapEntries& operator=(const MapEntries& other);
    MapEntries(MapEntries&& other) noexcept : raw_(std::exchange(other.raw_, 0)) {}
    MapEntries& operator=(MapEntries&& other) noexcept;
    ~MapEntries() { reset(); }

    // The key's register, tombstones included; nullptr for a key never written. Valid until
    // the entries change.
    const MapValue* get(std::string_view key) const;
    // Puts the register under the key; returns the one it replaced.
    std::optional<MapValue> insert(const InternalString& key, MapValue value);
    // Takes the key out; returns its register, or none when it has no entry.
    std::optional<MapValue> remove(std::string_view key);

    size_t size() const;
    bool empty() const { return size() == 0; }
    bool is_btree() const { return (raw_ & kTreeBit) != 0; }

    Iter begin() const;
    Iter end() const;

private:
    static constexpr uintptr_t kTreeBit = small_array_tag::kBoxedBit;
    // The array has room for three while it holds fewer: a map's keys come a few at a time.
    static constexpr uintptr_t kRoomOfThreeBit = small_array_tag::kFlagBit;
    static constexpr uint32_t kRoomOfThree = 3;

    // The entries of the array: null while none is held.
    MapEntry* array() const { return is_btree() ? nullptr : small_array_tag::array_of<MapEntry>(raw_); }
    uint32_t array_size() const;
    uint32_t array_room() const;
    Tree& tree() const { return *reinterpret_cast<Tree*>(raw_ & ~kTreeBit); }
    // The array's entries moved into a new array with room for `room`; the old one is freed
    // and nothing is held until the caller holds the new one.
    MapEntry* moved_into_room(uint32_t room);
    void hold_tree(Tree tree);
    // Holds `entries` (room for `room`, of which `size` are made), or nothing for no size; a
    // room other than the size must be three.
    void hold_array(MapEntry* entries, uint32_t size, uint32_t room);
    // Frees the held array or tree; then empty.
    void reset();

    // Zero (empty), an array tagged with its length and room, or a boxed tree tagged with
    // kTreeBit.
    uintptr_t raw_ = 0;
};

}  // namespace vorn
