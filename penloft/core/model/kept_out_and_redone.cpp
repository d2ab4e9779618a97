// Before an undo of a fork across, nodes another writer made unaware of the fork, which a repair
// had carried into its take, go back where their writer made them, so that the undo, dropping
// the take, neither deletes them nor loses their words. Those moves are no part of the undo, so
// a redo of it would bring the take back without them, and what had followed a text into the
// take would stand outside beside its copy. The redo puts each back where it stood before the
// undo, when the undo's writer moved it last and the redo brought its old parent back.
#include <algorithm>
#include <iterator>
#include <ranges>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/change_tree_ops.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

Result<bool> Peer::take_back_into_redone_step(vorn::CounterSpan undo,
                                              std::span<const vorn::TreeDiffItem> items) {
    const vorn::PeerID me = doc_.peer_id();
    if (undo.start == 0) return false;
    const auto before_undo = doc_.change_at(vorn::ID{me, undo.start - 1});
    if (!before_undo) return false;
    vorn::HashSet<vorn::TreeID> brought_back;
    for (const vorn::TreeDiffItem& item : items) brought_back.insert(item.target);
    const vorn::TreeHandler nodes = tree();
    // A redo remakes the nodes its undo deleted as new ones under the old ULIDs.
    const auto remade_or_same = [&](vorn::TreeID old) -> std::optional<vorn::TreeID> {
        if (brought_back.contains(old)) return old;
        const auto meta = nodes.meta_map(old);
        const auto ulid = meta ? read_ulid_attribute(*meta) : std::nullopt;
        return ulid ? node_by_ulid(*ulid) : std::nullopt;
    };
    // The moves committed right before the undo: the tree ops that run up to its first counter.
    const auto ops = doc_.tree_ops_of_change(before_undo->id);
    const auto end = std::ranges::find_if(
        ops, [&](const auto& entry) { return entry.first.counter >= undo.start; });
    auto begin = end;
    for (vorn::Counter next = undo.start; begin != ops.begin(); --begin) {
        const auto& [id, op] = *std::prev(begin);
        if (op.kind != vorn::TreeOp::Kind::Move || id.counter + 1 != next) break;
        next = id.counter;
    }
    bool moved = false;
    for (const auto& [id, op] : std::ranges::subrange(begin, end)) {
        if (!op.parent) continue;
        // Moved since by anyone, the node stays where that move put it.
        const auto last = nodes.last_move_of(op.target);
        if (!last || *last != id) continue;
        // Where the node stood as the move found it: the undo's writer may have moved it into
        // the take itself, by a repair in the same change.
        vorn::VersionVector saw = seen_by(doc_, id);
        saw.set(me, id.counter);
        const auto before_keeping = last_tree_ops_within(doc_, saw);
        const auto stood = before_keeping.find(op.target);
        if (stood == before_keeping.end() || !stood->second.parent || !stood->second.position)
            continue;
        const auto parent = remade_or_same(*stood->second.parent);
        if (!parent || !brought_back.contains(*parent)) continue;
        if (TRY(nodes.move_at_position(op.target, vorn::TreeParent::node(*parent),
                                       *stood->second.position)))
            moved = true;
    }
    return moved;
}

}  // namespace penloft::core
