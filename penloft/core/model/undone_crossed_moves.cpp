// An undo of a move puts each node the step moved back where its writer saw it before. Another
// writer may have moved the same node meanwhile, unaware of the step: whether that move won the
// node or lost it to the step's by the tree's order, with the step undone it is the move the
// tree keeps, unless one the step saw sorts after it. The node goes where it put it, at the key
// it names, so every peer sees the same places.
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

bool sorts_after(const TreeOpWithId& a, const TreeOpWithId& b) {
    return std::pair(a.lamport, a.id.peer) > std::pair(b.lamport, b.id.peer);
}

}  // namespace

Result<bool> Peer::give_crossing_moves_back(vorn::CounterSpan reverted,
                                            std::span<const vorn::TreeDiffItem> items) {
    const vorn::PeerID me = doc_.peer_id();
    const vorn::TreeHandler nodes = tree();
    bool moved = false;
    const auto made_by_step = [&](const vorn::TreeParent& parent) {
        const auto node = parent.as_node();
        return node && node->peer == me && node->counter >= reverted.start &&
               node->counter < reverted.end;
    };
    for (const vorn::TreeDiffItem& item : items) {
        const auto* back = item.action.get<vorn::TreeDiffAction::Move>();
        if (!back) continue;
        std::optional<TreeOpWithId> undone;
        for (vorn::Counter at = reverted.start; at < reverted.end;) {
            const auto change = doc_.change_at(vorn::ID{me, at});
            if (!change || change->len == 0) break;
            for (const auto& [id, op] : doc_.tree_ops_of_change(change->id)) {
                if (id.counter < reverted.start || id.counter >= reverted.end ||
                    op.kind != vorn::TreeOp::Kind::Move || op.target != item.target)
                    continue;
                undone = TreeOpWithId{id, op,
                                  change->lamport + vorn::Lamport(id.counter - change->id.counter)};
            }
            at = change->id.counter + vorn::Counter(change->len);
        }
        if (!undone || !undone->op.parent) continue;
        // Out of a choice point or take the step made, the node's own place is where the undo
        // put it; otherwise the step moved it among the same siblings.
        const std::optional<vorn::TreeID> home =
            made_by_step(back->old_parent) ? back->parent.as_node() : undone->op.parent;
        const auto crossing = last_crossing_move(doc_, undone->id, item.target, {},
                                                  version_without(doc_, {}, undone->id));
        // A crossing move that won the node over the step's: the step never moved it.
        const bool crossing_kept_it =
            crossing && crossing->op.parent && !made_by_step(back->old_parent) &&
            back->old_parent == vorn::TreeParent::node(*crossing->op.parent);
        if (!home || !crossing || (crossing->op.parent != home && !crossing_kept_it) ||
            !crossing->op.position)
            continue;
        // What the step saw before it began, and the crossing move did not.
        vorn::VersionVector step_saw =
            doc_.frontiers_to_vv(vorn::Frontiers(undone->id)).value_or(vorn::VersionVector{});
        if (step_saw.get_or_zero(me) > reverted.start) step_saw.set(me, reverted.start);
        const auto rival = last_crossing_move(doc_, crossing->id, item.target, {}, step_saw);
        if (rival && sorts_after(*rival, *crossing)) continue;
        if (TRY(nodes.move_at_position(item.target, vorn::TreeParent::node(*crossing->op.parent),
                                       *crossing->op.position)))
            moved = true;
    }
    return moved;
}

}  // namespace penloft::core
