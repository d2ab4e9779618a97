// MapChildKeys: for every child container a map holds as a value, a key that holds it, so
// that a child's path can name its place in the map. Up to four children live in an unordered
// array; a fifth turns it into a hash table, and a removal that leaves four turns it back. One
// word long, the array's length in its spare bits, as a document holds hundreds of thousands
// of maps. A plain value, used by the thread that holds the document state's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "vorn/common/container_id.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/state/map/small_array_tag.h"

namespace vorn {

class MapChildKeys {
public:
    static constexpr size_t kMaxArrayLen = small_array_tag::kMaxLen;

    MapChildKeys() = default;
    MapChildKeys(const MapChildKeys& other);
    MapChildKeys& operator=(const MapChildKeys& other);
    MapChildKeys(MapChildKeys&& other) noexcept : raw_(std::exchange(other.raw_, 0)) {}
    MapChildKeys& operator=(MapChildKeys&& other) noexcept;
    ~MapChildKeys() { reset(); }

    // What became of a child when a key stopped holding it.
    enum class Release : uint8_t {
        Gone,      // no key holds it any more; it left the index
        Kept,      // other keys hold it and the index still names one of them
        Orphaned,  // other keys hold it but the index named the released key: see set_key
    };

    // The key the child is indexed under, or nullptr. Valid until the index changes.
    const InternalString* get(const ContainerID& child) const;
    // One more key holds the child, and the index names that key.
    void add(const ContainerID& child, const InternalString& key);
    // `key` no longer holds the child. A child the index does not know is Gone.
    Release release(const ContainerID& child, std::string_view key);
    // Names another key that holds an indexed child.
    void set_key(const ContainerID& child, const InternalString& key);

    // The number of children.
    size_t size() const;
    bool empty() const { return size() == 0; }
    bool is_hash_map() const { return (raw_ & kTableBit) != 0; }

private:
    // The same child under several keys comes only from damaged or hostile input, but it must
    // not leave a held child out of the index, so every child counts its holders: the array
    // keeps its counts after its children only once some child has more than one.
    struct Link {
        InternalString key;
        uint64_t holders = 1;
    };
    struct Lone {
        // A placeholder root until set, so that changes can pass children in a plain array.
        ContainerID child = ContainerID::root(InternalString(), ContainerType::Map);
        InternalString key;
    };
    // An index of one child: 24 bytes take the heap's 32-byte chunk, not its 48-byte one.
    static_assert(sizeof(Lone) <= 24);
    using Table = HashMap<ContainerID, Link>;
    static constexpr uintptr_t kTableBit = small_array_tag::kBoxedBit;
    // The array's children are followed by their holder counts.
    static constexpr uintptr_t kCountedBit = small_array_tag::kFlagBit;

    // Null while no array is held.
    Lone* array() const { return is_hash_map() ? nullptr : small_array_tag::array_of<Lone>(raw_); }
    size_t array_size() const;
    // The array's holder counts, or null while every child has one holder.
    uint64_t* array_counts() const;
    // The index of the child in the array, or the array's size.
    size_t array_index(const ContainerID& child) const;
    Table& table() const { return *reinterpret_cast<Table*>(raw_ & ~kTableBit); }

    // A child with its count, as the array's changes pass it around.
    struct Counted {
        Lone lone;
        uint64_t holders = 1;
    };
    // The array's children moved out into `out` (room for kMaxArrayLen); nothing is held
    // after. Returns their number.
    size_t take_array(Counted* out);
    // Holds a new array of the `size` children at `from` (none: nothing).
    void hold_array(Counted* from, size_t size);
    // Frees what is held, then holds the table.
    void hold(std::unique_ptr<Table> table);
    // Frees the held array or table; then empty.
    void reset();

    void erase(const ContainerID& child);

    // Zero (no child), an array tagged with its length, or a boxed table tagged with kTableBit.
    uintptr_t raw_ = 0;
};

}  // namespace vorn
