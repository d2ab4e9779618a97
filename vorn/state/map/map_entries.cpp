/*
 * Stores a map's entries sorted by key behind one tagged word, which is zero, a small array or a
 * boxed B-tree. Lookups use binary search in the array and a KeyPlace query in the tree. An insert
 * into an array of kMaxArrayLen entries moves them into a tree, and a removal that brings a tree
 * back to that number copies them into an array. Code that replaces the array has to leave the
 * word matching the new memory, which is what hold_array and hold_tree are for.
 */
#include "vorn/state/map/map_entries.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

using detail::MapEntryCache;

// Descends to the entry nearest `target`: at each node the first subtree whose greatest key
// is not below it; in the leaf, before (0) or after (1) the entry reached.
struct KeyPlace {
    std::string_view target;
    ChildPick find_child(std::span<const MapEntryCache> children) const {
        for (size_t i = 0; i < children.size(); ++i)
            if (!(children[i].last->as_str() < target)) return {i, true};
        // The target is above all keys here, so the descent goes on to the greatest entry. This
        // needs at least one child.
        return {children.size() - 1, false};
    }
    LeafPick find_in_leaf(const MapEntry& entry) const {
        // With keys b and d, target c reaches d with offset 0 and belongs before it; target e also
        // reaches d, with offset 1, and belongs after it.
        return {target <= entry.key.as_str() ? 0u : 1u, true};
    }
};

// The first entry of [first, last) whose key is not below `key`.
MapEntry* lower_bound_key(MapEntry* first, MapEntry* last, std::string_view key) {
    return std::lower_bound(first, last, key, [](const MapEntry& e, std::string_view k) {
        return e.key.as_str() < k;
    });
}

// The leaf holding `key`, or none.
std::optional<LeafIndex> find_leaf(const MapEntries::Tree& tree, std::string_view key) {
    if (tree.empty()) return std::nullopt;
    const BTreeCursor at = tree.query(KeyPlace{key})->cursor;
    // The query gives the nearest entry, not a match, so the key still has to be compared.
    if (tree.elem(at.leaf).key.as_str() != key) return std::nullopt;
    return at.leaf;
}

// Uninitialised room for `room` entries.
MapEntry* allocate_entries(uint32_t room) {
    return static_cast<MapEntry*>(::operator new(room * sizeof(MapEntry)));
}

void free_entries(MapEntry* entries, uint32_t size) {
    // `size` counts the constructed entries, not the room: slots beyond it hold no object to
    // destroy.
    std::destroy_n(entries, size);
    ::operator delete(entries);
}

// Puts `entry` before `at` in the `size` entries from `first`; there must be room for it.
void insert_entry(MapEntry* first, uint32_t size, MapEntry* at, MapEntry entry) {
    // The slot at the end is raw memory and must be constructed, while the others hold entries and
    // are assigned. Putting b into [a, c, d] constructs d in slot 3, moves c to slot 2 and assigns
    // b to slot 1.
    MapEntry* end = first + size;
    if (at == end) {
        new (end) MapEntry(std::move(entry));
        return;
    }
    new (end) MapEntry(std::move(end[-1]));
    std::move_backward(at, end - 1, end);
    *at = std::move(entry);
}

// A new array of exactly the `size` entries of `from`, copied.
template <class Range>
MapEntry* copied_array(const Range& from, uint32_t size) {
    MapEntry* entries = allocate_entries(size);
    std::uninitialized_copy_n(from.begin(), size, entries);
    return entries;
}

// The same, moved from the entries at `from`.
MapEntry* moved_array(MapEntry* from, uint32_t size) {
    // The source entries stay behind moved from; their owner still has to destroy them.
    MapEntry* entries = allocate_entries(size);
    std::uninitialized_move_n(from, size, entries);
    return entries;
}

}  // namespace

static_assert(sizeof(MapEntries) == sizeof(uintptr_t));

uint32_t MapEntries::array_size() const {
    return static_cast<uint32_t>(small_array_tag::size_of(raw_));
}

uint32_t MapEntries::array_room() const {
    // A single bit tells the two cases apart: room for three with fewer entries, or room for
    // exactly the size. A full array of three needs no bit.
    return (raw_ & kRoomOfThreeBit) != 0 ? kRoomOfThree : array_size();
}

// Takes ownership of `entries` and overwrites the word without freeing what it named before. For
// size 0 only the memory is released, so the entries must be destroyed already.
void MapEntries::hold_array(MapEntry* entries, uint32_t size, uint32_t room) {
    if (size == 0) {
        if (entries) ::operator delete(entries);
        raw_ = 0;
        return;
    }
    // Another room would be read back wrongly by array_room, as the tag has no place for its
    // number.
    if (size > kMaxArrayLen || (room != size && room != kRoomOfThree))
        fatal("map entries hold an array of a room they cannot tag");
    raw_ = small_array_tag::tagged(entries, size, room != size);
}

MapEntries MapEntries::from_sorted(std::vector<MapEntry> sorted) {
    // Keys must rise strictly, so a duplicate is as fatal as a wrong order; the searches rely on
    // both.
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (!(sorted[i - 1].key.as_str() < sorted[i].key.as_str()))
            fatal("map entries are built from keys out of order");
    }
    MapEntries entries;
    if (sorted.empty()) return entries;
    if (sorted.size() > kMaxArrayLen) {
        entries.hold_tree(Tree::from_elems(std::move(sorted)));
        return entries;
    }
    const auto size = static_cast<uint32_t>(sorted.size());
    entries.hold_array(moved_array(sorted.data(), size), size, size);
    return entries;
}

// Copies into an array of exactly the size, so spare room is not carried over: a copy of two
// entries has room for two, and its next new key moves it to room for three.
MapEntries::MapEntries(const MapEntries& other) {
    if (other.is_btree()) {
        hold_tree(other.tree());
    } else if (const uint32_t size = other.array_size(); size > 0) {
        hold_array(copied_array(std::span(other.array(), size), size), size, size);
    }
}

MapEntries& MapEntries::operator=(const MapEntries& other) {
    if (this != &other) *this = MapEntries(other);
    return *this;
}

MapEntries& MapEntries::operator=(MapEntries&& other) noexcept {
    if (this != &other) {
        reset();
        raw_ = std::exchange(other.raw_, 0);
    }
    return *this;
}

void MapEntries::reset() {
    if (is_btree())
        delete &tree();
    else if (MapEntry* entries = array())
        free_entries(entries, array_size());
    raw_ = 0;
}

void MapEntries::hold_tree(Tree tree) {
    // `tree` is a separate object by now, so reset can free the old array or tree before the word
    // is set to the new box.
    auto* boxed = new Tree(std::move(tree));
    reset();
    raw_ = reinterpret_cast<uintptr_t>(boxed) | kTreeBit;
}

// Moves the entries to a new array and leaves this object empty. The caller owns the returned
// memory until it passes it to hold_array, and also has to remember the size, which the word no
// longer tells.
MapEntry* MapEntries::moved_into_room(uint32_t room) {
    const uint32_t size = array_size();
    MapEntry* held = array();
    MapEntry* entries = allocate_entries(room);
    if (held) {
        std::uninitialized_move_n(held, size, entries);
        free_entries(held, size);
    }
    raw_ = 0;
    return entries;
}

const MapValue* MapEntries::get(std::string_view key) const {
    if (!is_btree()) {
        // With nothing held both ends are null, and the search returns `last`, meaning not found.
        MapEntry* first = array();
        MapEntry* last = first + array_size();
        MapEntry* at = lower_bound_key(first, last, key);
        return at != last && at->key.as_str() == key ? &at->value : nullptr;
    }
    const Tree& held = tree();
    const std::optional<LeafIndex> leaf = find_leaf(held, key);
    return leaf ? &held.elem(*leaf).value : nullptr;
}

// Returns the value it replaced, or none for a new key. An existing key is kept and only its value
// changes.
std::optional<MapValue> MapEntries::insert(const InternalString& key, MapValue value) {
    if (!is_btree()) {
        const uint32_t size = array_size();
        MapEntry* first = array();
        MapEntry* at = lower_bound_key(first, first + size, key.as_str());
        if (at != first + size && at->key == key) return std::exchange(at->value, std::move(value));
        if (size < kMaxArrayLen) {
            // A map's keys come a few at a time, most often two or three (a node's id, kind
            // and text or marker): a map of fewer makes room for three, a fourth key for
            // itself alone.
            uint32_t room = array_room();
            // From empty, the first key allocates room for three and the next two fill it without
            // a move; the fourth finds size and room both 3 and moves to room for four.
            if (size == room) {
                // `at` points into the array about to be freed, so its index is kept and applied
                // to the new one.
                const auto index = at - first;
                room = size < kRoomOfThree ? kRoomOfThree : size + 1;
                first = moved_into_room(room);
                at = first + index;
            }
            insert_entry(first, size, at, MapEntry{key, std::move(value)});
            hold_array(first, size + 1, room);
            return std::nullopt;
        }
        // The array is full. Its entries are moved out, hold_tree destroys the emptied ones, and
        // control goes on to the tree code below, which adds the new key.
        std::vector<MapEntry> all(std::make_move_iterator(first),
                                  std::make_move_iterator(first + size));
        hold_tree(Tree::from_elems(std::move(all)));
    }
    Tree& held = tree();
    if (held.empty()) {
        held.push_back(MapEntry{key, std::move(value)});
        return std::nullopt;
    }
    const BTreeCursor at = held.query(KeyPlace{key.as_str()})->cursor;
    if (held.elem(at.leaf).key == key) {
        // The key stays, so the caches above the leaf stay as they are.
        return held.update(at.leaf, [&](MapEntry& entry) -> std::optional<MapValue> {
            return std::exchange(entry.value, std::move(value));
        });
    }
    // The query ended at the new key's neighbour, and the offset tells on which side of it the key
    // keeps the order.
    if (at.offset == 0) {
        held.insert_before(at.leaf, MapEntry{key, std::move(value)});
    } else {
        held.insert_after(at.leaf, MapEntry{key, std::move(value)});
    }
    return std::nullopt;
}

// Returns the removed value, or none when the key is absent, in which case nothing changes.
std::optional<MapValue> MapEntries::remove(std::string_view key) {
    if (!is_btree()) {
        const uint32_t size = array_size();
        MapEntry* first = array();
        MapEntry* at = lower_bound_key(first, first + size, key);
        if (at == first + size || at->key.as_str() != key) return std::nullopt;
        MapValue removed = std::move(at->value);
        // Shifts the later entries down by one, which leaves the last slot moved from; it is
        // destroyed next, as the array now counts one entry fewer.
        std::move(at + 1, first + size, at);
        std::destroy_at(first + size - 1);
        // The word still carries the old size here. A full array of three reads as room 3 and is
        // tagged below as two entries with room for three.
        const uint32_t room = array_room();
        // Room for three keeps its tag; a full array of four gives back the room it no
        // longer uses.
        if (room == kRoomOfThree || size == 1) {
            hold_array(first, size - 1, room);
        } else {
            raw_ = 0;
            hold_array(moved_array(first, size - 1), size - 1, size - 1);
            // One entry fewer than the array had, as the last was destroyed above; the others were
            // moved from but still need destroying.
            free_entries(first, size - 1);
        }
        return removed;
    }
    Tree& held = tree();
    const std::optional<LeafIndex> leaf = find_leaf(held, key);
    if (!leaf) return std::nullopt;
    MapValue removed = held.remove(*leaf).value;
    // A tree that outlasts a call therefore holds more than kMaxArrayLen entries.
    if (held.size() <= kMaxArrayLen) {
        const auto size = static_cast<uint32_t>(held.size());
        // Copied while the tree still exists; the reset after it deletes the tree.
        MapEntry* entries = copied_array(held, size);
        reset();
        hold_array(entries, size, size);
    }
    return removed;
}

size_t MapEntries::size() const {
    return is_btree() ? tree().size() : array_size();
}

// The iterator wraps either a tree position or an entry pointer, so both ends must be taken from
// the same unchanged map: an insert or removal can switch the form or move the array.
MapEntries::Iter MapEntries::begin() const {
    if (is_btree()) return Iter(tree().begin());
    return Iter(array());
}

MapEntries::Iter MapEntries::end() const {
    if (is_btree()) return Iter(tree().end());
    MapEntry* first = array();
    // An empty map gives null at both ends, so a loop over it stops at once.
    return Iter(first ? first + array_size() : nullptr);
}

}  // namespace vorn
