#include "vorn/state/map/map_child_keys.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

static_assert(sizeof(MapChildKeys) == sizeof(uintptr_t));

struct MapChildKeys::ArrayBlock {
    size_t size = 0;

    // Room for exactly `size` pairs right after the header, for the caller to construct: a map
    // holds a child or two, and a spare pair would be as long as one.
    static ArrayBlock* make(size_t size) {
        static_assert(sizeof(ArrayBlock) % alignof(Pair) == 0);
        void* raw = ::operator new(sizeof(ArrayBlock) + size * sizeof(Pair));
        auto* block = new (raw) ArrayBlock;
        block->size = size;
        return block;
    }
    static void free(ArrayBlock* block) {
        std::destroy(block->begin(), block->end());
        block->~ArrayBlock();
        ::operator delete(block);
    }

    Pair* begin() { return std::launder(reinterpret_cast<Pair*>(this + 1)); }
    Pair* end() { return begin() + size; }
    Pair* find(const ContainerID& child) {
        return std::find_if(begin(), end(), [&](const Pair& pair) { return pair.first == child; });
    }
};

MapChildKeys::MapChildKeys(const MapChildKeys& other) {
    if (other.is_hash_map()) {
        hold(std::make_unique<Table>(other.table()));
    } else if (ArrayBlock* from = other.array()) {
        ArrayBlock* block = ArrayBlock::make(from->size);
        std::uninitialized_copy(from->begin(), from->end(), block->begin());
        hold(block);
    }
}

MapChildKeys& MapChildKeys::operator=(const MapChildKeys& other) {
    if (this != &other) *this = MapChildKeys(other);
    return *this;
}

MapChildKeys& MapChildKeys::operator=(MapChildKeys&& other) noexcept {
    if (this != &other) {
        reset();
        raw_ = std::exchange(other.raw_, 0);
    }
    return *this;
}

void MapChildKeys::reset() {
    if (is_hash_map())
        delete &table();
    else if (ArrayBlock* block = array())
        ArrayBlock::free(block);
    raw_ = 0;
}

void MapChildKeys::hold(ArrayBlock* block) {
    reset();
    raw_ = reinterpret_cast<uintptr_t>(block);
}

void MapChildKeys::hold(std::unique_ptr<Table> table) {
    reset();
    raw_ = reinterpret_cast<uintptr_t>(table.release()) | kTableBit;
}

const InternalString* MapChildKeys::get(const ContainerID& child) const {
    const Link* link = find(child);
    return link ? &link->key : nullptr;
}

const MapChildKeys::Link* MapChildKeys::find(const ContainerID& child) const {
    if (!is_hash_map()) {
        ArrayBlock* block = array();
        if (!block) return nullptr;
        Pair* at = block->find(child);
        return at == block->end() ? nullptr : &at->second;
    }
    const Table& held = table();
    const auto at = held.find(child);
    return at == held.end() ? nullptr : &at->second;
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
    if (!is_hash_map()) {
        ArrayBlock* held = array();
        const size_t size = held ? held->size : 0;
        if (size < kMaxArrayLen) {
            ArrayBlock* block = ArrayBlock::make(size + 1);
            if (held) std::uninitialized_move(held->begin(), held->end(), block->begin());
            new (block->begin() + size) Pair(child, Link{key});
            hold(block);
            return;
        }
        hold(std::make_unique<Table>(std::make_move_iterator(held->begin()),
                                     std::make_move_iterator(held->end())));
    }
    table().emplace(child, Link{key});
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
    if (!is_hash_map()) {
        ArrayBlock* held = array();
        Pair* gone = held->find(child);
        if (held->size == 1) return reset();
        ArrayBlock* block = ArrayBlock::make(held->size - 1);
        Pair* rest = std::uninitialized_move(held->begin(), gone, block->begin());
        std::uninitialized_move(gone + 1, held->end(), rest);
        return hold(block);
    }
    Table& held = table();
    held.erase(child);
    if (held.size() > kMaxArrayLen) return;
    ArrayBlock* block = ArrayBlock::make(held.size());
    std::uninitialized_move(held.begin(), held.end(), block->begin());
    hold(block);
}

size_t MapChildKeys::size() const {
    if (is_hash_map()) return table().size();
    const ArrayBlock* block = array();
    return block ? block->size : 0;
}

}  // namespace vorn
