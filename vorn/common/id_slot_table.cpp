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
    for (size_t place = home(hash);; place = (place + 1) & mask()) {
        const Entry& entry = entries_[place];
        if (entry.slot_plus_one == 0) return std::nullopt;
        if (entry.hash == hash && ids[entry.slot_plus_one - 1] == id)
            return entry.slot_plus_one - 1;
    }
}

void IdSlotTable::insert(const ContainerID& id, uint32_t slot) {
    if (!holds(size_ + 1)) grow_to(bits_ == 0 ? kMinBits : bits_ + 1);
    place(Entry{hash_of_id(id), slot + 1});
    ++size_;
}

void IdSlotTable::erase(const ContainerID& id, uint32_t slot) {
    if (size_ == 0) return;
    size_t hole = home(hash_of_id(id));
    while (entries_[hole].slot_plus_one != slot + 1) {
        if (entries_[hole].slot_plus_one == 0) return;
        hole = (hole + 1) & mask();
    }
    // Linear probing leaves no gap in a run: each later entry of the run that may sit in the
    // hole (its home is not between the hole and itself) moves back into it.
    for (size_t next = (hole + 1) & mask(); entries_[next].slot_plus_one != 0;
         next = (next + 1) & mask()) {
        const size_t want = home(entries_[next].hash);
        const bool stays =
            hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        if (stays) continue;
        entries_[hole] = entries_[next];
        hole = next;
    }
    entries_[hole] = Entry{};
    --size_;
}

void IdSlotTable::reserve(size_t count) {
    if (holds(count)) return;
    const size_t places = (4 * count + 2) / 3;
    grow_to(std::max<unsigned>(kMinBits, std::bit_width(places - 1)));
}

void IdSlotTable::grow_to(unsigned bits) {
    std::vector<Entry> old = std::exchange(entries_, std::vector<Entry>(size_t(1) << bits));
    bits_ = bits;
    for (const Entry& entry : old) {
        if (entry.slot_plus_one != 0) place(entry);
    }
}

void IdSlotTable::place(Entry entry) {
    size_t at = home(entry.hash);
    while (entries_[at].slot_plus_one != 0)
        at = (at + 1) & mask();
    entries_[at] = entry;
}

}  // namespace vorn
