#include "vorn/state/map/map_entries.h"

#include <algorithm>
#include <memory>
#include <new>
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
        return {children.size() - 1, false};
    }
    LeafPick find_in_leaf(const MapEntry& entry) const {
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
    if (tree.elem(at.leaf).key.as_str() != key) return std::nullopt;
    return at.leaf;
}

}  // namespace

static_assert(sizeof(MapEntries) == sizeof(uintptr_t));

struct MapEntries::ArrayBlock {
    uint32_t size = 0;
    uint32_t room = 0;

    // Uninitialised room for `room` entries right after the header.
    static ArrayBlock* make(uint32_t room) {
        static_assert(sizeof(ArrayBlock) % alignof(MapEntry) == 0);
        void* raw = ::operator new(sizeof(ArrayBlock) + room * sizeof(MapEntry));
        auto* block = new (raw) ArrayBlock;
        block->room = room;
        return block;
    }
    static void free(ArrayBlock* block) {
        std::destroy(block->begin(), block->end());
        block->~ArrayBlock();
        ::operator delete(block);
    }

    MapEntry* begin() { return std::launder(reinterpret_cast<MapEntry*>(this + 1)); }
    MapEntry* end() { return begin() + size; }

    // Appends an entry; there must be room for it.
    void push(MapEntry entry) {
        new (begin() + size) MapEntry(std::move(entry));
        ++size;
    }
    // Puts `entry` before `at`; there must be room for it.
    void insert(MapEntry* at, MapEntry entry) {
        if (at == end()) return push(std::move(entry));
        MapEntry* last = end() - 1;
        new (end()) MapEntry(std::move(*last));
        std::move_backward(at, last, last + 1);
        *at = std::move(entry);
        ++size;
    }
    void erase(MapEntry* at) {
        std::move(at + 1, end(), at);
        std::destroy_at(end() - 1);
        --size;
    }
};

MapEntries MapEntries::from_sorted(std::vector<MapEntry> sorted) {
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
    auto* block = ArrayBlock::make(static_cast<uint32_t>(sorted.size()));
    for (MapEntry& entry : sorted)
        block->push(std::move(entry));
    entries.hold_array(block);
    return entries;
}

MapEntries::MapEntries(const MapEntries& other) {
    if (other.is_btree()) {
        hold_tree(other.tree());
    } else if (ArrayBlock* from = other.array(); from && from->size > 0) {
        auto* block = ArrayBlock::make(from->size);
        for (const MapEntry& entry : *from)
            block->push(entry);
        hold_array(block);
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
    else if (ArrayBlock* block = array())
        ArrayBlock::free(block);
    raw_ = 0;
}

void MapEntries::hold_tree(Tree tree) {
    auto* boxed = new Tree(std::move(tree));
    reset();
    raw_ = reinterpret_cast<uintptr_t>(boxed) | kTreeBit;
}

MapEntries::ArrayBlock& MapEntries::regrow(uint32_t room) {
    auto* block = ArrayBlock::make(room);
    if (ArrayBlock* held = array()) {
        for (MapEntry& entry : *held)
            block->push(std::move(entry));
    }
    reset();
    hold_array(block);
    return *block;
}

const MapValue* MapEntries::get(std::string_view key) const {
    if (!is_btree()) {
        ArrayBlock* block = array();
        if (!block) return nullptr;
        MapEntry* at = lower_bound_key(block->begin(), block->end(), key);
        return at != block->end() && at->key.as_str() == key ? &at->value : nullptr;
    }
    const Tree& held = tree();
    const std::optional<LeafIndex> leaf = find_leaf(held, key);
    return leaf ? &held.elem(*leaf).value : nullptr;
}

std::optional<MapValue> MapEntries::insert(const InternalString& key, MapValue value) {
    if (!is_btree()) {
        ArrayBlock* block = array();
        const uint32_t size = block ? block->size : 0;
        MapEntry* first = block ? block->begin() : nullptr;
        MapEntry* at = lower_bound_key(first, first + size, key.as_str());
        if (at != first + size && at->key == key) return std::exchange(at->value, std::move(value));
        if (size < kMaxArrayLen) {
            // A map's keys come a few at a time, most often two or three (a node's id, kind
            // and text or marker): the first one makes room for three, and a fourth for all
            // the array holds.
            if (!block || size == block->room) {
                const auto index = at - first;
                block = &regrow(size == 0 ? 3 : kMaxArrayLen);
                at = block->begin() + index;
            }
            block->insert(at, MapEntry{key, std::move(value)});
            return std::nullopt;
        }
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
    if (at.offset == 0) {
        held.insert_before(at.leaf, MapEntry{key, std::move(value)});
    } else {
        held.insert_after(at.leaf, MapEntry{key, std::move(value)});
    }
    return std::nullopt;
}

std::optional<MapValue> MapEntries::remove(std::string_view key) {
    if (!is_btree()) {
        ArrayBlock* block = array();
        if (!block) return std::nullopt;
        MapEntry* at = lower_bound_key(block->begin(), block->end(), key);
        if (at == block->end() || at->key.as_str() != key) return std::nullopt;
        MapValue removed = std::move(at->value);
        block->erase(at);
        return removed;
    }
    Tree& held = tree();
    const std::optional<LeafIndex> leaf = find_leaf(held, key);
    if (!leaf) return std::nullopt;
    MapValue removed = held.remove(*leaf).value;
    if (held.size() <= kMaxArrayLen) {
        auto* block = ArrayBlock::make(kMaxArrayLen);
        for (const MapEntry& entry : held)
            block->push(entry);
        reset();
        hold_array(block);
    }
    return removed;
}

size_t MapEntries::size() const {
    if (is_btree()) return tree().size();
    const ArrayBlock* block = array();
    return block ? block->size : 0;
}

MapEntries::Iter MapEntries::begin() const {
    if (is_btree()) return Iter(tree().begin());
    ArrayBlock* block = array();
    return Iter(block ? block->begin() : nullptr);
}

MapEntries::Iter MapEntries::end() const {
    if (is_btree()) return Iter(tree().end());
    ArrayBlock* block = array();
    return Iter(block ? block->end() : nullptr);
}

}  // namespace vorn
