// An undo of a step that only moved nodes puts each node back among its siblings with a move
// of its own, and the tree keeps whichever move of a node sorts last: the undo's would override
// a move of the node by a writer who had seen neither the step nor the undo, as if that move
// had never been made. The undo notes on each node it put back which step it took back; where
// such a move crossed both, the node goes where that move put it, at the key the move's op
// names, so every peer writes the same place. So it does when the undo saw such a move that had
// already won over the step's: the step no longer placed the node, and its undo leaves it there.
// So too when a fork across that saw the step took the node into its take since: the fork
// copied it into its other takes, and the node taken out of its own would show twice.
#include <algorithm>
#include <utility>
#include <vector>

#include "penloft/core/model/attributes.h"

#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// Whether the move sorts after the step's last op, so that the tree kept it over the step's.
bool sorts_after_step(const vorn::VornDoc& doc, const TreeOpWithId& move, vorn::ID step) {
    const auto meta = doc.change_at(step);
    if (!meta) return false;
    const vorn::Lamport lamport = meta->lamport + vorn::Lamport(step.counter - meta->id.counter);
    return std::pair(move.lamport, move.id.peer) > std::pair(lamport, step.peer);
}

// Whether `inner` is the node or lies anywhere under it.
bool holds(const vorn::TreeHandler& nodes, vorn::TreeID node, vorn::TreeID inner) {
    for (std::optional<vorn::TreeID> at = inner; at;) {
        if (*at == node) return true;
        const auto up = nodes.parent_of(*at);
        at = up ? up->as_node() : std::nullopt;
    }
    return false;
}

// Whether `node` is a take's seq of a choice point that a fork made after the step, which saw it.
bool take_of_fork_after(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID node,
                        vorn::ID step_end) {
    const auto seq_meta = nodes.meta_map(node);
    const auto above = nodes.parent_of(node);
    const auto alt = above ? above->as_node() : std::nullopt;
    if (!seq_meta || !alt || read_string_attribute(*seq_meta, "kind") != "seq") return false;
    const auto alt_meta = nodes.meta_map(*alt);
    const auto gone = nodes.is_node_deleted(*alt);
    return alt_meta && gone && !*gone && read_string_attribute(*alt_meta, "kind") == "alt" &&
           change_saw(doc, alt->id(), step_end);
}

// Whether an op of the step's changes, `reverted` of the peer `me`, put `node` under `parent`.
bool step_put(const vorn::VornDoc& doc, vorn::PeerID me, vorn::CounterSpan reverted, vorn::TreeID node,
              vorn::TreeID parent) {
    for (vorn::Counter at = reverted.start; at < reverted.end;) {
        const auto change = doc.change_at({me, at});
        if (!change || change->len == 0) return true;
        for (const auto& [id, op] : doc.tree_ops_of_change(change->id)) {
            if (op.target == node && op.parent == parent) return true;
        }
        at = change->id.counter + change->len;
    }
    return false;
}

// The nodes the revert `items` took out of a later fork's take, which the step never put them
// in, put back where they lay there, in the order they lay.
Result<std::vector<vorn::TreeID>> keep_in_later_forks(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                                      vorn::CounterSpan reverted,
                                                      std::span<const vorn::TreeDiffItem> items) {
    const vorn::PeerID me = doc.peer_id();
    const vorn::ID step_end{me, reverted.end - 1};
    std::vector<const vorn::TreeDiffItem*> kept;
    for (const vorn::TreeDiffItem& item : items) {
        const auto* moved = item.action.get<vorn::TreeDiffAction::Move>();
        const auto take = moved ? moved->old_parent.as_node() : std::nullopt;
        if (!take || moved->parent == moved->old_parent || !take_of_fork_after(doc, nodes, *take, step_end) ||
            step_put(doc, me, reverted, item.target, *take))
            continue;
        kept.push_back(&item);
    }
    std::ranges::sort(kept, {}, [](const vorn::TreeDiffItem* item) {
        return item->action.get<vorn::TreeDiffAction::Move>()->old_index;
    });
    std::vector<vorn::TreeID> put_back;
    for (const vorn::TreeDiffItem* item : kept) {
        const auto* moved = item->action.get<vorn::TreeDiffAction::Move>();
        TRY(nodes.move_to(item->target, moved->old_parent, moved->old_index));
        put_back.push_back(item->target);
    }
    return put_back;
}

}  // namespace

Result<void> Peer::note_moves_taken_back(vorn::CounterSpan reverted, vorn::Counter revert_start,
                                         std::span<const vorn::TreeDiffItem> items) {
    if (reverted.end <= reverted.start ||
        !std::ranges::all_of(items, [](const vorn::TreeDiffItem& item) {
            return item.action.get<vorn::TreeDiffAction::Move>() != nullptr;
        }))
        return {};
    const vorn::PeerID me = doc_.peer_id();
    const vorn::TreeHandler nodes = tree();
    const std::vector<vorn::TreeID> put_back = TRY(keep_in_later_forks(doc_, nodes, reverted, items));
    for (const vorn::TreeDiffItem& item : items) {
        if (std::ranges::find(put_back, item.target) != put_back.end()) continue;
        const auto undo_move = nodes.last_move_of(item.target);
        if (!undo_move || undo_move->peer != me || undo_move->counter < revert_start) continue;
        vorn::MapHandler meta = TRY(nodes.meta_map(item.target));
        TRY(meta.insert(unmoved_key(*undo_move),
                        vorn::VornValue::from_str(unmoved_value({me, reverted.end - 1}))));
    }
    return {};
}

Result<bool> Peer::follow_moves_undos_crossed() {
    if (!note_holders_) return false;
    std::vector<vorn::TreeID> holders(note_holders_->all.begin(), note_holders_->all.end());
    std::ranges::sort(holders);
    const vorn::TreeHandler nodes = tree();
    bool moved = false;
    for (const vorn::TreeID node : holders) {
        const auto meta = nodes.meta_map(node);
        if (!meta) continue;
        const vorn::VornValue value = meta->get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) continue;
        for (const auto& [key, entry] : value.as_map()) {
            const auto undo_move = unmoved_of_key(key);
            if (!undo_move || entry.kind() != vorn::VornValue::Kind::String) continue;
            const auto step = read_unmoved_value(entry.as_string());
            if (!step) continue;
            vorn::VersionVector& seen = unmoved_checked_[*undo_move];
            const vorn::VersionVector unaware = version_without(doc_, seen, *step);
            if (unaware == seen) continue;
            const vorn::VersionVector from = std::exchange(seen, unaware);
            // A node moved since the undo lies where its writer wants it.
            if (nodes.last_move_of(node) != *undo_move) continue;
            const auto crossing = last_crossing_move(doc_, *step, node, from, unaware);
            if (!crossing || !crossing->op.parent || !crossing->op.position) continue;
            const vorn::TreeParent parent = vorn::TreeParent::node(*crossing->op.parent);
            if (change_saw(doc_, *undo_move, crossing->id)) {
                // The undo saw the node where that move had put it, past the step's own move:
                // the step no longer placed the node, so taking it back leaves it there.
                if (!sorts_after_step(doc_, *crossing, *step) ||
                    holds(nodes, node, *crossing->op.parent))
                    continue;
            } else if (nodes.parent_of(node) != parent) {
                continue;
            }
            if (TRY(nodes.move_at_position(node, parent, *crossing->op.position))) moved = true;
        }
    }
    return moved;
}

}  // namespace penloft::core
