/*
 * Searches the op log for moves of one tree node that a given change had not seen, and picks the
 * one that sorts last by lamport and then peer. last_crossing_op does this between two versions
 * for both last_crossing_move and last_crossing_placement, while last_placing_move_unseen_by scans
 * up to the end of the log. move_standing_for uses the bounded search to trace a node's last move
 * back to an earlier one that it repeats.
 */
#include "penloft/core/model/crossing_moves.h"

#include <algorithm>
#include <utility>

#include "penloft/core/model/moves.h"

namespace penloft::core {

namespace {

std::optional<TreeOpWithId> last_crossing_op(const vorn::VornDoc& doc, vorn::ID change,
                                             vorn::TreeID target, const vorn::VersionVector& from,
                                             const vorn::VersionVector& until, bool creations) {
    // If the version cannot be computed, the empty vector makes the whole log count as unseen.
    const vorn::VersionVector seen =
        doc.frontiers_to_vv(vorn::Frontiers(change)).value_or(vorn::VersionVector{});
    // Filled on first use and then kept, since the ops of `change` are only needed when a partly
    // seen change holds a matching op.
    std::optional<bool> moved_before;
    const auto moved_before_change = [&] {
        if (!moved_before) {
            const auto own = doc.tree_ops_of_change(change);
            moved_before = std::ranges::any_of(own, [&](const auto& entry) {
                const auto& [id, op] = entry;
                return id.counter < change.counter && op.kind == vorn::TreeOp::Kind::Move &&
                       op.target == target;
            });
        }
        return *moved_before;
    };
    std::optional<TreeOpWithId> last;
    for (const auto& [peer, end] : until) {
        // Skips what either version already covers: with `from` at 4 and `seen` at 7, the walk
        // starts at 7.
        const vorn::Counter start = std::max(from.get_or_zero(peer), seen.get_or_zero(peer));
        vorn::Counter at = start;
        while (at < end) {
            // Yields the whole change around the counter. Starting at 7 inside a change of
            // counters 5 to 9, ops 5 and 6 are visited too, and the next step goes to 10. The
            // break on a missing or empty change keeps the loop from standing still.
            const auto meta = doc.change_at(vorn::ID{peer, at});
            if (!meta || meta->len == 0) break;
            for (const auto& [id, op] : doc.tree_ops_of_change(meta->id)) {
                const bool places = op.kind == vorn::TreeOp::Kind::Move ||
                                    (creations && op.kind == vorn::TreeOp::Kind::Create);
                if (!places || op.target != target || id.counter >= end) continue;
                // A change may begin before `start`: its ops before it were seen, or lie before
                // `from`. Such a move still stands for where the node lay when `change` came,
                // unless `change`'s writer had moved the node on since, in its own change.
                if (id.counter < start && moved_before_change()) continue;
                // A change stores the lamport of its first op, and later ops count up from it: in
                // a change at counter 5 with lamport 20, the op at counter 7 has 22.
                const vorn::Lamport lamport =
                    meta->lamport + vorn::Lamport(id.counter - meta->id.counter);
                // The peer breaks ties between equal lamports, so the result does not depend on
                // the order in which peers are visited.
                if (last && std::pair(lamport, peer) < std::pair(last->lamport, last->id.peer))
                    continue;
                last = TreeOpWithId{id, op, lamport};
            }
            at = meta->id.counter + vorn::Counter(meta->len);
        }
    }
    return last;
}

}  // namespace

std::optional<TreeOpWithId> last_crossing_move(const vorn::VornDoc& doc, vorn::ID change,
                                               vorn::TreeID target, const vorn::VersionVector& from,
                                               const vorn::VersionVector& until) {
    return last_crossing_op(doc, change, target, from, until, false);
}

std::optional<TreeOpWithId> last_crossing_placement(const vorn::VornDoc& doc, vorn::ID change,
                                                    vorn::TreeID target,
                                                    const vorn::VersionVector& from,
                                                    const vorn::VersionVector& until) {
    return last_crossing_op(doc, change, target, from, until, true);
}

std::optional<TreeOpWithId> last_placing_move_unseen_by(const vorn::VornDoc& doc, vorn::ID change,
                                                        vorn::TreeID target, Unseen which) {
    const vorn::VersionVector seen =
        doc.frontiers_to_vv(vorn::Frontiers(change)).value_or(vorn::VersionVector{});
    std::optional<TreeOpWithId> last;
    for_each_change(doc, seen, doc.oplog_vv(), [&](const vorn::ChangeMeta& meta) {
        for (const auto& [id, op] : doc.tree_ops_of_change(meta.id)) {
            // An op without a parent or a position puts the node nowhere. Seen ops are tested one
            // by one because the first change visited for a peer may begin before the seen part
            // ends.
            if (op.kind != vorn::TreeOp::Kind::Move || op.target != target || !op.parent ||
                !op.position || seen.includes_id(id))
                continue;
            if (which == Unseen::crossing && change_saw(doc, id, change)) continue;
            const vorn::Lamport lamport = meta.lamport + vorn::Lamport(id.counter - meta.id.counter);
            if (last && std::pair(lamport, id.peer) < std::pair(last->lamport, last->id.peer))
                continue;
            last = TreeOpWithId{id, op, lamport};
        }
    });
    return last;
}

std::optional<vorn::ID> move_standing_for(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                          vorn::TreeID node) {
    // This move is the fallback: wherever a lookup below fails or nothing matches, it is the
    // answer.
    const auto last = nodes.last_move_of(node);
    const auto meta = nodes.meta_map(node);
    if (!last || !meta) return last;
    const vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return last;
    std::optional<vorn::TreeOp> placed;
    for (auto& [id, op] : doc.tree_ops_of_change(*last)) {
        if (id == *last) placed = std::move(op);
    }
    auto before_last = doc.frontiers_to_vv(vorn::Frontiers(*last));
    if (!placed || !placed->position || !before_last) return last;
    // Counters in a version are exclusive ends, so setting the peer to the move's own counter cuts
    // off that move and what its peer did after it. For a move at counter 12, the peer's ops 0 to
    // 11 remain.
    before_last->set(last->peer, last->counter);
    for (const auto& [key, entry] : value.as_map()) {
        const auto undo_move = unmoved_of_key(key);
        // The node's meta map also holds unrelated keys; only those that name an undone move are
        // followed, and an entry about the last move itself says nothing of an earlier one.
        if (!undo_move || *undo_move == *last || entry.kind() != vorn::VornValue::Kind::String)
            continue;
        const auto step = read_unmoved_value(entry.as_string());
        if (!step) continue;
        vorn::VersionVector unaware;
        // Takes the smaller end for each peer, so the search stays within what version_without
        // gives for the step and also before the last move. Ends of 9 and 6 give 6; a peer left
        // with 0 is not entered.
        for (const auto& [peer, end] : version_without(doc, {}, *step)) {
            if (const vorn::Counter kept = std::min(end, before_last->get_or_zero(peer)); kept > 0)
                unaware.set(peer, kept);
        }
        const auto crossing = last_crossing_move(doc, *step, node, {}, unaware);
        // Parent and position must both agree. Only then did the last move put the node back where
        // the crossing move had placed it, so that the earlier move can stand for it.
        if (crossing && crossing->op.parent == placed->parent &&
            crossing->op.position == placed->position)
            return crossing->id;
    }
    return last;
}

}  // namespace penloft::core
