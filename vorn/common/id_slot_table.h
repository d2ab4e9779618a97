// IdSlotTable: the arena's index from a container id to its slot. Open addressing with linear
// probing over a power-of-two array of one word a place, at most three quarters full: the ids
// themselves stay in the arena's id list, which every call is handed, so a lookup reads one
// place of the table (rarely a few) and the id it compares. A plain value, used under the
// arena's tables lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"

namespace vorn {

class IdSlotTable {
public:
    // `ids` is the arena's id list: the table holds slots into it, and every id it holds must
    // be there, at its slot.
    std::optional<uint32_t> find(const ContainerID& id, std::span<const ContainerID> ids) const;
    // `id` must not be in the table yet; it is `ids[slot]` from then on. The slot lies below
    // ContainerIdx::kMaxSlots, as every index's does.
    void insert(const ContainerID& id, uint32_t slot, std::span<const ContainerID> ids);
    // Takes out `slot`, which holds `id`; nothing happens when the table does not hold it.
    void erase(const ContainerID& id, uint32_t slot, std::span<const ContainerID> ids);
    // Room for `count` entries in all without growing.
    void reserve(size_t count, std::span<const ContainerID> ids);
    size_t size() const { return size_; }

private:
    // A place: 0 when empty, else the slot + 1 in the low bits and four bits of the id's hash
    // above them, which tell most other ids apart without reading them. One word, not a hash
    // and a slot: a document of small paragraphs indexes hundreds of thousands of ids.
    using Place = uint32_t;
    static constexpr unsigned kSlotBits = 28;
    static_assert(ContainerIdx::kMaxSlots < (Place{1} << kSlotBits));

    static uint32_t hash_of_id(const ContainerID& id);
    static Place place_of(uint32_t hash, uint32_t slot) {
        return (hash << kSlotBits) | (slot + 1);
    }
    static bool tags_match(Place place, uint32_t hash) {
        return (place >> kSlotBits) == (hash & ((Place{1} << (32 - kSlotBits)) - 1));
    }
    static uint32_t slot_of(Place place) { return (place & ((Place{1} << kSlotBits) - 1)) - 1; }
    size_t home(uint32_t hash) const { return hash >> (32 - bits_); }
    size_t mask() const { return places_.size() - 1; }
    // Whether `count` entries fit. Three quarters, not half: a document of many small
    // paragraphs has hundreds of thousands of containers, and a lookup still mostly reads the
    // place its hash picks or the next.
    bool holds(size_t count) const { return 4 * count <= 3 * places_.size(); }
    void grow_to(unsigned bits, std::span<const ContainerID> ids);
    void put(Place place, uint32_t hash);

    std::vector<Place> places_;
    size_t size_ = 0;
    // log2 of the capacity; the hash's top bits pick the home place, its low bits are the tag.
    unsigned bits_ = 0;
};

}  // namespace vorn
