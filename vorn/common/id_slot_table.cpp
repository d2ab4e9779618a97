#include "vorn/common/id_slot_table.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "vorn/common/key_hasher.h"

namespace vorn {

namespace {

constexpr unsigned kMinBits = 4;

}  // namespace

uint32_t IdSlotTable::hash_of_id(const ContainerID& id) {
    // The engine's hash puts its best bits low; a multiply spreads them over the top bits,
    // which pick the place.
    return static_cast<uint32_t>((hash_of(id) * 0x9E3779B97F4A7C15ULL) >> 32);
}

std::optional<uint32_t> IdSlotTable::find(const ContainerID& id,
                                          std::span<const ContainerID> ids) const {
    if (size_ == 0) return std::nullopt;
    const uint32_t hash = hash_of_id(id);
    for (size_t at = home(hash);; at = (at + 1) & mask()) {
        const Place place = places_[at];
        if (place == 0) return std::nullopt;
        if (tags_match(place, hash) && ids[slot_of(place)] == id) return slot_of(place);
    }
}

void IdSlotTable::insert(const ContainerID& id, uint32_t slot, std::span<const ContainerID> ids) {
    if (!holds(size_ + 1)) grow_to(bits_ == 0 ? kMinBits : bits_ + 1, ids);
    const uint32_t hash = hash_of_id(id);
    put(place_of(hash, slot), hash);
    ++size_;
}

void IdSlotTable::erase(const ContainerID& id, uint32_t slot, std::span<const ContainerID> ids) {
    if (size_ == 0) return;
    const uint32_t hash = hash_of_id(id);
    const Place wanted = place_of(hash, slot);
    size_t hole = home(hash);
    while (places_[hole] != wanted) {
        if (places_[hole] == 0) return;
        hole = (hole + 1) & mask();
    }
    // Linear probing leaves no gap in a run: each later entry of the run that may sit in the
    // hole (its home is not between the hole and itself) moves back into it.
    for (size_t next = (hole + 1) & mask(); places_[next] != 0; next = (next + 1) & mask()) {
        const size_t want = home(hash_of_id(ids[slot_of(places_[next])]));
        const bool stays =
            hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        if (stays) continue;
        places_[hole] = places_[next];
        hole = next;
    }
    places_[hole] = 0;
    --size_;
}

void IdSlotTable::reserve(size_t count, std::span<const ContainerID> ids) {
    if (holds(count)) return;
    const size_t places = (4 * count + 2) / 3;
    grow_to(std::max<unsigned>(kMinBits, std::bit_width(places - 1)), ids);
}

void IdSlotTable::grow_to(unsigned bits, std::span<const ContainerID> ids) {
    std::vector<Place> old = std::exchange(places_, std::vector<Place>(size_t(1) << bits));
    bits_ = bits;
    for (const Place place : old) {
        if (place != 0) put(place, hash_of_id(ids[slot_of(place)]));
    }
}

void IdSlotTable::put(Place place, uint32_t hash) {
    size_t at = home(hash);
    while (places_[at] != 0)
        at = (at + 1) & mask();
    places_[at] = place;
}

}  // namespace vorn
