/*
 * Keeps tree nodes in two forms, single records reached through a linear-probing hash index and
 * sorted runs searched by bisection. Look-ups try the records first, because a run node that has
 * been handed out for change has its current entry there while the run still holds the old one.
 * The const look-ups leave a run as it is; find and try_emplace give the node a record, and erase
 * dissolves its whole run. The run and override counts move along with these steps so that size()
 * counts each node once.
 */
#include "vorn/state/tree/node_table.h"

#include <algorithm>
#include <bit>

#include "vorn/common/fatal.h"
#include "vorn/common/key_hasher.h"

namespace vorn {

namespace {

constexpr size_t kMinIndexSlots = 16;

}  // namespace

// Needs a built index, since with zero bits the shift would be by 64, which is undefined. The
// smallest index has 16 slots, so 4 bits, a shift by 60 and a result from 0 to 15.
size_t NodeTable::home_slot(TreeID id) const {
    // The multiply spreads the hash over the top bits, which pick the slot.
    return static_cast<size_t>((hash_of(id) * 0x9E3779B97F4A7C15ULL) >> (64 - index_bits_));
}

// The index must not be empty. The search ends because at least half the slots are free, and the
// mask wraps it round because the size is a power of two.
size_t NodeTable::slot_of(TreeID id) const {
    const size_t mask = index_.size() - 1;
    for (size_t slot = home_slot(id);; slot = (slot + 1) & mask) {
        const uint32_t record = index_[slot];
        if (record == kEmpty || records_[record].first == id) return slot;
    }
}

// `slots` must be a power of two above the record count. Only record numbers are placed anew; the
// records stay put, but slots found earlier no longer hold.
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
    // Twice the count keeps the index at most half full: 20 records ask for 40 slots and get 64.
    // It never shrinks.
    const size_t slots = std::bit_ceil(std::max(kMinIndexSlots, 2 * count));
    if (slots > index_.size()) rebuild_index(slots);
}

const NodeTable::Record* NodeTable::record_of(TreeID id) const {
    if (index_.empty()) return nullptr;
    const uint32_t record = index_[slot_of(id)];
    return record == kEmpty ? nullptr : &records_[record];
}

std::optional<NodeTable::RunPlace> NodeTable::run_place_of(TreeID id) const {
    // The last run starting at or before the id.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), id, sorts_before_run);
    if (after == runs_.begin()) return std::nullopt;
    const Run& run = *std::prev(after);
    // Starting at or before the id does not mean holding it, so the run itself has the last word.
    const std::optional<size_t> index = run.nodes.index_of(id);
    if (!index) return std::nullopt;
    return RunPlace{&run, *index};
}

TreeNodeEntry* NodeTable::find(TreeID id) {
    if (const Record* record = record_of(id)) return const_cast<TreeNodeEntry*>(&record->second);
    const std::optional<RunPlace> place = run_place_of(id);
    if (!place) return nullptr;
    // The node is now counted both in records_ and in run_nodes_; this takes one off again, so
    // size() does not change.
    ++overridden_;
    // Must come before slot_of, as a rebuild would make the slot stale.
    reserve(records_.size() + 1);
    return append(id, place->run->entry_at(place->index), slot_of(id));
}

std::optional<TreeNodeEntry> NodeTable::entry_of(TreeID id) const {
    if (const Record* record = record_of(id)) return record->second;
    if (const std::optional<RunPlace> place = run_place_of(id)) {
        return place->run->entry_at(place->index);
    }
    return std::nullopt;
}

std::optional<TreeParent> NodeTable::parent_of(TreeID id) const {
    if (const Record* record = record_of(id)) return record->second.parent;
    if (const std::optional<RunPlace> place = run_place_of(id)) return place->run->parent;
    return std::nullopt;
}

std::optional<IdFull> NodeTable::last_move_of(TreeID id) const {
    if (const Record* record = record_of(id)) return record->second.last_move_id;
    if (const std::optional<RunPlace> place = run_place_of(id)) {
        return place->run->nodes.op_at(place->index);
    }
    return std::nullopt;
}

bool NodeTable::sorts_before_run(TreeID id, const Run& run) {
    return id < run.nodes.id_at(0);
}

bool NodeTable::contains(TreeID id) const {
    return record_of(id) != nullptr || run_place_of(id).has_value();
}

TreeNodeEntry* NodeTable::append(TreeID id, TreeNodeEntry entry, size_t slot) {
    // `slot` must be the empty one slot_of gave for this id, with no rebuild since. Adding at the
    // end of a deque leaves pointers to earlier records valid.
    index_[slot] = static_cast<uint32_t>(records_.size());
    records_.emplace_back(id, std::move(entry));
    return &records_.back().second;
}

std::pair<TreeNodeEntry*, bool> NodeTable::try_emplace(TreeID id, TreeNodeEntry entry) {
    // Keeps kEmpty from ever being a record number, which would make a used slot look free.
    if (records_.size() >= kEmpty) fatal("a tree state has run out of node records");
    reserve(records_.size() + 1);
    const size_t slot = slot_of(id);
    if (index_[slot] != kEmpty) return {&records_[index_[slot]].second, false};
    // The node is known through a run: find makes its record from the run, and the `entry` passed
    // in is dropped.
    if (run_place_of(id)) return {find(id), false};
    return {append(id, std::move(entry), slot), true};
}

void NodeTable::add_run(const TreeParent& parent, CreateRun run) {
    run_nodes_ += run.size();
    // Inserting in order keeps runs_ fit for bisection. The run needs at least one node, and
    // pointers to other runs may go stale here.
    const auto at = std::upper_bound(runs_.begin(), runs_.end(), run.id_at(0), sorts_before_run);
    runs_.insert(at, Run{parent, std::move(run)});
}

// `run` must be an element of runs_ and dangles on return. For a run of 100 nodes, 3 with records,
// 97 are appended, run_nodes_ drops by 100 and overridden_ by 3: size() was 3 + 100 - 3 and is
// still 100.
void NodeTable::turn_into_records(const Run& run) {
    const size_t count = run.nodes.size();
    reserve(records_.size() + count);
    size_t had_records = 0;
    for (size_t i = 0; i < count; ++i) {
        const TreeID id = run.nodes.id_at(i);
        const size_t slot = slot_of(id);
        if (index_[slot] != kEmpty) {
            ++had_records;
            continue;
        }
        append(id, run.entry_at(i), slot);
    }
    run_nodes_ -= count;
    overridden_ -= had_records;
    runs_.erase(runs_.begin() + (&run - runs_.data()));
}

void NodeTable::erase(TreeID id) {
    // A run cannot leave a node out: the node's leaving ends it.
    if (const std::optional<RunPlace> place = run_place_of(id)) turn_into_records(*place->run);
    if (index_.empty()) return;
    size_t hole = slot_of(id);
    const uint32_t record = index_[hole];
    if (record == kEmpty) return;
    // Backward-shift deletion: each later record of the probe run that may sit in the hole
    // moves into it, so that no search stops early at an empty slot.
    const size_t mask = index_.size() - 1;
    for (size_t next = (hole + 1) & mask; index_[next] != kEmpty; next = (next + 1) & mask) {
        // With the hole at 5 and next at 7, a record with home 6 stays, while one with home 5
        // moves. Wrapped round, with the hole at 15 and next at 1, home 0 stays and home 14 moves.
        const size_t home = home_slot(records_[index_[next]].first);
        // Whether `home` lies cyclically in (hole, next]: then the record must stay.
        const bool stays = hole <= next ? hole < home && home <= next : hole < home || home <= next;
        if (stays) continue;
        index_[hole] = index_[next];
        hole = next;
    }
    index_[hole] = kEmpty;

    const auto last = static_cast<uint32_t>(records_.size() - 1);
    // Record numbers must stay dense, so the last record fills the gap. Its index slot is found by
    // number and redirected before the move; a pointer to that last record is stale afterwards.
    if (record != last) {
        size_t slot = home_slot(records_[last].first);
        while (index_[slot] != last)
            slot = (slot + 1) & mask;
        index_[slot] = record;
        records_[record] = std::move(records_[last]);
    }
    records_.pop_back();
}

NodeTable::Iter::Iter(const NodeTable& table, size_t record, size_t run)
    : table_(&table), record_(record), run_(run) {
    // With no records, begin() must go straight to the first run node. For end() the run is past
    // the last one, so settling finds nothing.
    if (record_ == table_->records_.size()) settle();
}

const NodeTable::Record& NodeTable::Iter::operator*() const {
    if (current_) return *current_;
    return table_->records_[record_];
}

NodeTable::Iter& NodeTable::Iter::operator++() {
    if (record_ < table_->records_.size()) {
        ++record_;
        if (record_ == table_->records_.size()) settle();
    } else {
        ++index_;
        settle();
    }
    return *this;
}

void NodeTable::Iter::settle() {
    current_.reset();
    // Going to the next run sets the place back to 0, so a finished walk has the same three
    // positions as end() and compares equal to it.
    for (; run_ < table_->runs_.size(); ++run_, index_ = 0) {
        const Run& run = table_->runs_[run_];
        for (; index_ < run.nodes.size(); ++index_) {
            const TreeID id = run.nodes.id_at(index_);
            if (table_->record_of(id)) continue;
            current_.emplace(id, run.entry_at(index_));
            return;
        }
    }
}

NodeTable::Iter NodeTable::begin() const {
    return Iter(*this, 0, 0);
}

NodeTable::Iter NodeTable::end() const {
    return Iter(*this, records_.size(), runs_.size());
}

// Equal sizes and every node of `a` matched in `b` suffice, as a walk gives each node once.
// Whether a node sits in a record or a run makes no difference.
bool operator==(const NodeTable& a, const NodeTable& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const NodeTable::Record& record) {
        return b.entry_of(record.first) == record.second;
    });
}

}  // namespace vorn
