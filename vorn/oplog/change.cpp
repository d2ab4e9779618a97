/*
 * Measures, cuts and compares changes by their counters, which are assumed to run on from op to
 * op. The length taken from the first and last op feeds the last ID, the bounds check of a slice
 * and the test for whether another change continues this one. Sums are widened to 64 bits before
 * they are narrowed to a counter.
 */
#include "vorn/oplog/change.h"

#include <algorithm>

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/common/op_atoms.h"
#include "vorn/common/op_size.h"

namespace vorn {

uint64_t Change::atom_len() const {
    if (ops.empty()) return 0;
    const Op& last = ops.back();
    return static_cast<uint64_t>(static_cast<int64_t>(last.counter) + op_atoms(last) -
                                 static_cast<int64_t>(ops.front().counter));
}

ID Change::id_last_clamped() const {
    // Without ops this is the counter before id. A counter of 2147483640 with 20 atoms gives
    // 2147483659, clamped to 2147483647.
    const int64_t last = int64_t{id.counter} + static_cast<int64_t>(atom_len()) - 1;
    return {id.peer, static_cast<Counter>(std::clamp<int64_t>(last, INT32_MIN, INT32_MAX))};
}

uint64_t Change::estimated_size() const {
    // ChangeStore::insert_split starts its pieces from the same deps figure, so the two must
    // agree: one dep or none costs 4, three cost 12.
    uint64_t size = deps.size() > 1 ? 4 * deps.size() : 4;
    for (const Op& op : ops)
        size += estimate_storage_size(op);
    return size;
}

Change Change::slice(uint64_t from, uint64_t to) const {
    if (from >= to) fatal("assertion failed: from < to");
    if (to > atom_len()) fatal("assertion failed: to <= self.atom_len()");
    const int64_t start = int64_t{id.counter} + static_cast<int64_t>(from);
    const int64_t end = int64_t{id.counter} + static_cast<int64_t>(to);

    // The first op that can reach `start`: the last one starting at or before it.
    auto it = ops.begin();
    // Needs ops sorted by counter. A shorter list is scanned from its front, where the loop skips
    // ops ending at or before start.
    if (ops.size() >= 8) {
        it = std::upper_bound(ops.begin(), ops.end(), start,
                              [](int64_t c, const Op& op) { return c < op.counter; });
        if (it != ops.begin()) --it;
    }
    std::vector<Op> sliced;
    for (; it != ops.end() && it->counter < end; ++it) {
        const int64_t op_start = it->counter;
        const int64_t op_end = op_start + static_cast<int64_t>(op_atom_len(*it));
        if (op_end <= start) continue;
        // With ops at [10, 15) and [15, 20), slice(3, 7) covers [13, 17): atoms 3 to 5 of the
        // first op and 0 to 2 of the second.
        const int64_t from_in_op = std::max(start, op_start) - op_start;
        const int64_t to_in_op = std::min(end, op_end) - op_start;
        sliced.push_back(
            op_slice(*it, static_cast<uint64_t>(from_in_op), static_cast<uint64_t>(to_in_op)));
    }
    if (sliced.empty() || sliced.front().counter != start ||
        sliced.back().counter + static_cast<int64_t>(op_atom_len(sliced.back())) != end) {
        fatal("a change slice does not cover its range");
    }
    // Timestamp and message carry over, so adjacent slices still pass can_merge, even with an
    // interval of 0.
    return Change{
        .id = {id.peer, static_cast<Counter>(start)},
        .lamport = lamport + static_cast<Lamport>(from),
        .deps = from == 0 ? deps : Frontiers(ID{id.peer, static_cast<Counter>(start - 1)}),
        .timestamp = timestamp,
        .message = message,
        .ops = std::move(sliced),
    };
}

bool Change::can_merge(const Change& next, int64_t interval) const {
    if (next.id.peer != id.peer ||
        int64_t{next.id.counter} != int64_t{id.counter} + int64_t(atom_len()))
        return false;
    const std::optional<ID> dep = next.deps.as_single();
    if (!dep || dep->peer != next.id.peer) return false;
    // Imported stamps may lie anywhere: a gap beyond the signed range keeps its sign.
    int64_t gap = 0;
    // On overflow a later stamp refuses the merge and an earlier one passes, as any negative gap
    // does when interval is 0 or more.
    if (__builtin_sub_overflow(next.timestamp, timestamp, &gap) ? next.timestamp > timestamp
                                                                : gap > interval)
        return false;
    if (static_cast<bool>(message) != static_cast<bool>(next.message)) return false;
    return !message || *message == *next.message;
}

bool Change::operator==(const Change& other) const {
    // Messages compare by text, not by pointer; a null message differs from an empty one.
    const bool same_message = static_cast<bool>(message) == static_cast<bool>(other.message) &&
                              (!message || *message == *other.message);
    return id == other.id && lamport == other.lamport && deps == other.deps &&
           timestamp == other.timestamp && same_message && ops == other.ops;
}

}  // namespace vorn
