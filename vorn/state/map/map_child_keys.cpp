/*
 * Keeps, for each child, one key and a count of the keys holding it, in a single tagged word.
 * Changes to the array form mostly go through a stack array: take_array empties the object into
 * it, the change is made there, and hold_array builds a new heap array. The table form is edited
 * in place, and add and erase switch between the two at kMaxArrayLen. A caller that gets Orphaned
 * from release has to follow with set_key, as the index still names the released key until then.
 */
#include "vorn/state/map/map_child_keys.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

// The whole state is the tagged word; a further field would stop the build here.
static_assert(sizeof(MapChildKeys) == sizeof(uintptr_t));

size_t MapChildKeys::array_size() const { return small_array_tag::size_of(raw_); }

uint64_t* MapChildKeys::array_counts() const {
    if ((raw_ & kCountedBit) == 0) return nullptr;
    // The counts share the children's allocation and start right behind the last one, so their
    // place depends on the size in the tag.
    return reinterpret_cast<uint64_t*>(array() + array_size());
}

size_t MapChildKeys::array_index(const ContainerID& child) const {
    const Lone* first = array();
    const size_t size = array_size();
    // The array is unordered, so this is a linear search. With nothing held the size is 0 and the
    // result 0 equals it, which callers read as absent.
    for (size_t i = 0; i < size; ++i)
        if (first[i].child == child) return i;
    return size;
}

size_t MapChildKeys::take_array(Counted* out) {
    const size_t size = array_size();
    Lone* first = array();
    const uint64_t* counts = array_counts();
    // Without a count block the holders are 1 by definition. The order is kept, so an index found
    // before the call is still right in `out`.
    for (size_t i = 0; i < size; ++i)
        out[i] = Counted{std::move(first[i]), counts ? counts[i] : 1};
    reset();
    return size;
}

void MapChildKeys::hold_array(Counted* from, size_t size) {
    // Frees the current storage first, so `from` must not point into it; the callers pass stack
    // arrays.
    reset();
    if (size == 0) return;
    // One child with another count than 1 is enough to store counts for all: holders 1 and 2 need
    // room for two children and two counts.
    const bool counted =
        std::any_of(from, from + size, [](const Counted& one) { return one.holders != 1; });
    // Room for exactly `size` children: a map holds a child or two, and a spare one would be
    // as long as one.
    void* raw = ::operator new(size * (sizeof(Lone) + (counted ? sizeof(uint64_t) : 0)));
    auto* lones = static_cast<Lone*>(raw);
    for (size_t i = 0; i < size; ++i)
        new (lones + i) Lone(std::move(from[i].lone));
    if (counted) {
        auto* counts = reinterpret_cast<uint64_t*>(lones + size);
        for (size_t i = 0; i < size; ++i)
            counts[i] = from[i].holders;
    }
    raw_ = small_array_tag::tagged(lones, size, counted);
}

// A deep copy: the new index gets its own table or array, with the same keys and counts.
MapChildKeys::MapChildKeys(const MapChildKeys& other) {
    if (other.is_hash_map()) {
        hold(std::make_unique<Table>(other.table()));
        return;
    }
    const size_t size = other.array_size();
    const uint64_t* counts = other.array_counts();
    Counted copied[kMaxArrayLen];
    for (size_t i = 0; i < size; ++i)
        copied[i] = Counted{other.array()[i], counts ? counts[i] : 1};
    hold_array(copied, size);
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
    if (is_hash_map()) {
        delete &table();
    } else if (Lone* lones = array()) {
        std::destroy_n(lones, array_size());
        ::operator delete(lones);
    }
    raw_ = 0;
}

void MapChildKeys::hold(std::unique_ptr<Table> table) {
    reset();
    // The bit marks the word as a table, and table() masks it off again before using the pointer.
    raw_ = reinterpret_cast<uintptr_t>(table.release()) | kTableBit;
}

const InternalString* MapChildKeys::get(const ContainerID& child) const {
    if (!is_hash_map()) {
        const size_t at = array_index(child);
        return at == array_size() ? nullptr : &array()[at].key;
    }
    const Table& held = table();
    const auto at = held.find(child);
    return at == held.end() ? nullptr : &at->second.key;
}

void MapChildKeys::add(const ContainerID& child, const InternalString& key) {
    if (!is_hash_map()) {
        const size_t at = array_index(child);
        if (at < array_size()) {
            // The index names the latest key even for a child it already knows.
            array()[at].key = key;
            if (uint64_t* counts = array_counts()) {
                ++counts[at];
                return;
            }
        }
        // One place more than an array may hold, so that the child that forces the change to a
        // table fits as well.
        Counted children[kMaxArrayLen + 1];
        const size_t size = take_array(children);
        // Reached with a known child only when there were no counts, so it had one holder and now
        // has two. hold_array then adds the count block.
        if (at < size) {
            children[at].holders = 2;
            return hold_array(children, size);
        }
        children[size] = Counted{Lone{child, key}, 1};
        if (size < kMaxArrayLen) return hold_array(children, size + 1);
        auto table = std::make_unique<Table>();
        for (Counted& one : children)
            table->emplace(std::move(one.lone.child), Link{std::move(one.lone.key), one.holders});
        return hold(std::move(table));
    }
    Table& held = table();
    if (const auto at = held.find(child); at != held.end()) {
        at->second.key = key;
        ++at->second.holders;
        return;
    }
    held.emplace(child, Link{key});
}

// Takes one holder off the child and compares the key only if others remain. A child added under
// "a" and then "b" is indexed under "b" with 2 holders: releasing "a" gives Kept, releasing "b"
// gives Orphaned.
MapChildKeys::Release MapChildKeys::release(const ContainerID& child, std::string_view key) {
    if (!is_hash_map()) {
        const size_t at = array_index(child);
        if (at == array_size()) return Release::Gone;
        uint64_t* counts = array_counts();
        // Both tests are needed: counts are lowered in place below, so a count block can stay
        // behind after a count has gone back to 1.
        if (!counts || counts[at] == 1) {
            erase(child);
            return Release::Gone;
        }
        --counts[at];
        return array()[at].key == key ? Release::Orphaned : Release::Kept;
    }
    Table& held = table();
    const auto at = held.find(child);
    if (at == held.end()) return Release::Gone;
    if (--at->second.holders == 0) {
        erase(child);
        return Release::Gone;
    }
    return at->second.key == key ? Release::Orphaned : Release::Kept;
}

void MapChildKeys::set_key(const ContainerID& child, const InternalString& key) {
    // The const comes from get alone; the key lies in storage this object owns, and this method
    // may change it.
    InternalString* held = const_cast<InternalString*>(get(child));
    if (!held) fatal("a map's child index lost a child that a key still holds");
    *held = key;
}

// Drops the child whatever its count. In the array form the child must be present, which release
// has checked, as the shift below starts from its index.
void MapChildKeys::erase(const ContainerID& child) {
    Counted children[kMaxArrayLen + 1];
    if (!is_hash_map()) {
        const size_t at = array_index(child);
        const size_t size = take_array(children);
        // Closes the gap: of three children with index 1 removed, the one at 2 moves to 1 and two
        // are held again.
        std::move(children + at + 1, children + size, children + at);
        return hold_array(children, size - 1);
    }
    Table& held = table();
    held.erase(child);
    if (held.size() > kMaxArrayLen) return;
    size_t size = 0;
    // The children are copied and the keys moved out before hold_array, whose reset deletes the
    // table being read.
    for (auto& [held_child, link] : held)
        children[size++] = Counted{Lone{held_child, std::move(link.key)}, link.holders};
    hold_array(children, size);
}

size_t MapChildKeys::size() const {
    return is_hash_map() ? table().size() : array_size();
}

}  // namespace vorn
