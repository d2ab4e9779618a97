// IdSlotTable: the arena's index from a container id to its slot. Open addressing with linear
// probing over a power-of-two array of (hash, slot) pairs, at most three quarters full: the ids
// themselves stay in the arena's id list, which lookups are handed, so a lookup reads one
// place of the table (rarely a few) and the id it compares. A plain value, used under the
// arena's tables lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vorn/common/container_id.h"

namespace vorn {

class IdSlotTable {
public:
    // `ids` is the arena's id list: the table holds slots into it.
    std::optional<uint32_t> find(const ContainerID& id, std::span<const ContainerID> ids) const;
    // `id` must not be in the table yet; it is `ids[slot]` from then on.
    void insert(const ContainerID& id, uint32_t slot);
    // Takes out `slot`, which holds `id`; nothing happens when the table does not hold it.
    void erase(const ContainerID& id, uint32_t slot);
    // Room for `count` entries in all without growing.
    void reserve(size_t count);
    size_t size() const { return size_; }

private:
    // `slot_plus_one` 0: an empty place.
    struct Entry {
        uint32_t hash = 0;
        uint32_t slot_plus_one = 0;
    };

    static uint32_t hash_of_id(const ContainerID& id);
    size_t home(uint32_t hash) const { return hash >> (32 - bits_); }
    size_t mask() const { return entries_.size() - 1; }
    // Whether `count` entries fit. Three quarters, not half: a document of many small
    // paragraphs has hundreds of thousands of containers, and a lookup still mostly reads the
    // place its hash picks or the next.
    bool holds(size_t count) const { return 4 * count <= 3 * entries_.size(); }
    void grow_to(unsigned bits);
    void place(Entry entry);

    std::vector<Entry> entries_;
    size_t size_ = 0;
    // log2 of the capacity; the hash's top bits pick the home place.
    unsigned bits_ = 0;
};

}  // namespace vorn
