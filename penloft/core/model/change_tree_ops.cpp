/*
 * Replays each peer's changes from counter 0 up to its end in the version vector and keeps, per
 * target node, the tree op with the greatest clock.
 */
#include "penloft/core/model/change_tree_ops.h"

namespace penloft::core {

vorn::HashMap<vorn::TreeID, vorn::TreeOp> last_tree_ops_within(const vorn::VornDoc& doc,
                                                               const vorn::VersionVector& within) {
    vorn::HashMap<vorn::TreeID, std::pair<OpClock, vorn::TreeOp>> last;
    for (const auto& [peer, end] : within) {
        vorn::Counter at = 0;
        while (at < end) {
            const auto change = doc.change_at(vorn::ID{peer, at});
            if (!change || change->len == 0) break;
            for (const auto& [id, op] : doc.tree_ops_of_change(change->id)) {
                // A change may straddle the end: with end 12, a change of counters 10 to 14 gives
                // only 10 and 11.
                if (id.counter >= end) continue;
                const OpClock clock = clock_of_op(*change, id);
                auto [it, fresh] = last.try_emplace(op.target, clock, op);
                // Peers are walked in no clock order, so a later find replaces the held op only
                // when its clock is greater.
                if (!fresh && it->second.first < clock) it->second = {clock, op};
            }
            at = change->id.counter + vorn::Counter(change->len);
        }
    }
    vorn::HashMap<vorn::TreeID, vorn::TreeOp> ops;
    ops.reserve(last.size());
    for (const auto& [node, found] : last) ops.emplace(node, found.second);
    return ops;
}

}  // namespace penloft::core
