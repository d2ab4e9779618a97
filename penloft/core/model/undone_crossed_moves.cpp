// An undo of a move puts each node the step moved back where its writer saw it before. Another
// writer may have moved the same node meanwhile, unaware of the step: whether that move won the
// node or lost it to the step's by the tree's order, with the step undone it is the move the
// tree keeps, unless one the step saw sorts after it. The node goes where it put it, at the key
// it names, so every peer sees the same places.
// So too for a delete the step made, as a join's of a break another writer, unaware, had moved:
// a repair of that move brought the break back where it put it, and the undo, which brings back
// what the step deleted, finds it standing there; it stays.
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

bool sorts_after(const TreeOpWithId& a, const TreeOpWithId& b) {
    return std::pair(a.lamport, a.id.peer) > std::pair(b.lamport, b.id.peer);
}

// The last op of `kind` on `target` that this peer's reverted step made.
std::optional<TreeOpWithId> step_op_on(const vorn::VornDoc& doc, vorn::CounterSpan reverted,
                                       vorn::TreeID target, vorn::TreeOp::Kind kind) {
    const vorn::PeerID me = doc.peer_id();
    std::optional<TreeOpWithId> found;
    for (vorn::Counter at = reverted.start; at < reverted.end;) {
        const auto change = doc.change_at(vorn::ID{me, at});
        if (!change || change->len == 0) break;
        for (const auto& [id, op] : doc.tree_ops_of_change(change->id)) {
            if (id.counter < reverted.start || id.counter >= reverted.end || op.kind != kind ||
                op.target != target)
                continue;
            found = TreeOpWithId{id, op,
                                 change->lamport + vorn::Lamport(id.counter - change->id.counter)};
        }
        at = change->id.counter + vorn::Counter(change->len);
    }
    return found;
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
        const auto undone = step_op_on(doc_, reverted, item.target, vorn::TreeOp::Kind::Move);
        if (!undone) {
            if (TRY(keep_standing_what_the_step_deleted(reverted, item.target, *back))) moved = true;
            continue;
        }
        if (!undone->op.parent) continue;
        // Out of a choice point or take the step made, the node's own place is where the undo
        // put it; otherwise the step moved it among the same siblings.
        const std::optional<vorn::TreeID> home =
            made_by_step(back->old_parent) ? back->parent.as_node() : *undone->op.parent;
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

Result<bool> Peer::keep_standing_what_the_step_deleted(vorn::CounterSpan reverted,
                                                        vorn::TreeID node,
                                                        const vorn::TreeDiffAction::Move& back) {
    const auto deleted = step_op_on(doc_, reverted, node, vorn::TreeOp::Kind::Delete);
    if (!deleted) return false;
    const auto crossing =
        last_crossing_move(doc_, deleted->id, node, {}, version_without(doc_, {}, deleted->id));
    if (!crossing || !crossing->op.parent || !crossing->op.position ||
        back.old_parent != vorn::TreeParent::node(*crossing->op.parent))
        return false;
    // A move the step saw that sorts after the crossing one would have kept the node instead.
    vorn::VersionVector step_saw =
        doc_.frontiers_to_vv(vorn::Frontiers(deleted->id)).value_or(vorn::VersionVector{});
    if (step_saw.get_or_zero(doc_.peer_id()) > reverted.start)
        step_saw.set(doc_.peer_id(), reverted.start);
    const auto rival = last_crossing_move(doc_, crossing->id, node, {}, step_saw);
    if (rival && sorts_after(*rival, *crossing)) return false;
    return TRY(tree().move_at_position(node, back.old_parent, *crossing->op.position));
}

}  // namespace penloft::core
