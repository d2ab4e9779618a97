#include "vorn/state/tree/node_table.h"

#include <algorithm>
#include <bit>

#include "vorn/common/fatal.h"
#include "vorn/common/key_hasher.h"

namespace vorn {

namespace {

constexpr size_t kMinIndexSlots = 16;

}  // namespace

size_t NodeTable::home_slot(TreeID id) const {
    // The multiply spreads the hash over the top bits, which pick the slot.
    return static_cast<size_t>((hash_of(id) * 0x9E3779B97F4A7C15ULL) >> (64 - index_bits_));
}

size_t NodeTable::slot_of(TreeID id) const {
    const size_t mask = index_.size() - 1;
    for (size_t slot = home_slot(id);; slot = (slot + 1) & mask) {
        const uint32_t record = index_[slot];
        if (record == kEmpty || records_[record].first == id) return slot;
    }
}

void NodeTable::rebuild_index(size_t slots) {
    index_.assign(slots, kEmpty);
    index_bits_ = std::countr_zero(slots);
    const size_t mask = slots - 1;
    for (size_t record = 0; record < records_.size(); ++record) {
        size_t slot = home_slot(records_[record].first);
        while (index_[slot] != kEmpty)
            slot = (slot + 1) & mask;
        index_[slot] = static_cast<uint32_t>(record);
    }
}

void NodeTable::reserve(size_t count) {
    const size_t slots = std::bit_ceil(std::max(kMinIndexSlots, 2 * count));
    if (slots > index_.size()) rebuild_index(slots);
}

TreeNodeEntry* NodeTable::find(TreeID id) {
    return const_cast<TreeNodeEntry*>(std::as_const(*this).find(id));
}

const TreeNodeEntry* NodeTable::find(TreeID id) const {
    if (index_.empty()) return nullptr;
    const uint32_t record = index_[slot_of(id)];
    return record == kEmpty ? nullptr : &records_[record].second;
}

std::pair<TreeNodeEntry*, bool> NodeTable::try_emplace(TreeID id, TreeNodeEntry entry) {
    if (records_.size() >= kEmpty) fatal("a tree state has run out of node records");
    reserve(records_.size() + 1);
    const size_t slot = slot_of(id);
    if (index_[slot] != kEmpty) return {&records_[index_[slot]].second, false};
    index_[slot] = static_cast<uint32_t>(records_.size());
    records_.emplace_back(id, std::move(entry));
    return {&records_.back().second, true};
}

void NodeTable::erase(TreeID id) {
    if (index_.empty()) return;
    size_t hole = slot_of(id);
    const uint32_t record = index_[hole];
    if (record == kEmpty) return;
    // Backward-shift deletion: each later record of the probe run that may sit in the hole
    // moves into it, so that no search stops early at an empty slot.
    const size_t mask = index_.size() - 1;
    for (size_t next = (hole + 1) & mask; index_[next] != kEmpty; next = (next + 1) & mask) {
        const size_t home = home_slot(records_[index_[next]].first);
        // Whether `home` lies cyclically in (hole, next]: then the record must stay.
        const bool stays = hole <= next ? hole < home && home <= next : hole < home || home <= next;
        if (stays) continue;
        index_[hole] = index_[next];
        hole = next;
    }
    index_[hole] = kEmpty;

    const auto last = static_cast<uint32_t>(records_.size() - 1);
    if (record != last) {
        size_t slot = home_slot(records_[last].first);
        while (index_[slot] != last)
            slot = (slot + 1) & mask;
        index_[slot] = record;
        records_[record] = std::move(records_[last]);
    }
    records_.pop_back();
}

bool operator==(const NodeTable& a, const NodeTable& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const NodeTable::Record& record) {
        const TreeNodeEntry* other = b.find(record.first);
        return other != nullptr && *other == record.second;
    });
}

}  // namespace vorn
