// An undo of a fork across deletes the choice point and takes its step made, and with them
// whatever lies inside. When another writer, unaware of the step, forked across from inside a
// text the step took, and took some of the step's nodes too, a repair nests that fork's choice
// point inside the step's take, as it follows the text it cut: that choice point was never the
// step's, so before the revert it goes back where its writer made it, at the key its creation
// named, so every peer sees the same place and the revert still reaches the texts inside it to
// give back what the step took. So does the choice point of a fork of the words at the start of
// a text the step took, by a writer unaware of the step: it is that writer's, not the take's;
// and so does the tail an Enter or a paste, unaware of the step, cut off a text the step took,
// and the choice point of any fork, or of its redo, that cut a tail off such a text, with that
// tail, also from inside the seq a repair wrapped a text the step forked whole in, with that tail.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

Result<bool> Peer::keep_unaware_nodes_out_of_step(vorn::CounterSpan step) {
    const vorn::PeerID me = doc_.peer_id();
    const auto made_by_step = [&](vorn::TreeID node) {
        return node.peer == me && node.counter >= step.start && node.counter < step.end;
    };
    std::vector<vorn::TreeID> made;
    vorn::HashSet<vorn::TreeID> taken_by_step;
    for (vorn::Counter at = step.start; at < step.end;) {
        const auto change = doc_.change_at(vorn::ID{me, at});
        if (!change || change->len == 0) break;
        for (const auto& [id, op] : doc_.tree_ops_of_change(change->id)) {
            if (!made_by_step(vorn::TreeID::from_id(id))) continue;
            if (op.kind == vorn::TreeOp::Kind::Create) made.push_back(op.target);
            if (op.kind == vorn::TreeOp::Kind::Move) taken_by_step.insert(op.target);
        }
        at = change->id.counter + vorn::Counter(change->len);
    }
    if (made.empty() || taken_by_step.empty()) return false;
    // The change that placed the node last made it, and took into a take it made nodes the step
    // took too: the choice point of a crossing fork across, placed as that fork left it.
    const auto crossing_fork_made = [&](vorn::ID placing, vorn::TreeID node) {
        const auto ops = doc_.tree_ops_of_change(placing);
        vorn::HashSet<vorn::TreeID> made_there;
        for (const auto& [id, op] : ops) {
            if (op.kind == vorn::TreeOp::Kind::Create) made_there.insert(op.target);
        }
        return made_there.contains(node) && std::ranges::any_of(ops, [&](const auto& entry) {
                   const vorn::TreeOp& op = entry.second;
                   return op.kind == vorn::TreeOp::Kind::Move && op.parent &&
                          made_there.contains(*op.parent) && taken_by_step.contains(op.target);
               });
    };
    const vorn::TreeHandler nodes = tree();
    // The change that placed the node last made it as the choice point of a fork of the words
    // at the start of a text the step took, unaware of the step: a repair carried it into the
    // take with the copies of that text, and the revert, which gives the text back, would drop
    // the choice point with the take and leave its words among those given back. A fork that
    // cut a tail off made a text beside the choice point, whose words the revert gives back.
    const auto unseen_head_fork_made = [&](vorn::ID placing, vorn::TreeID node) {
        const auto meta = nodes.meta_map(node);
        if (!meta || read_string_attribute(*meta, "kind") != "alt") return false;
        // A writer's consecutive edits may share one change: the fork's own creations follow
        // its choice point's, its takes and the tail's text among them.
        const auto ops = doc_.tree_ops_of_change(placing);
        auto op = std::ranges::find(ops, placing, [](const auto& entry) { return entry.first; });
        if (op == ops.end() || op->second.kind != vorn::TreeOp::Kind::Create ||
            op->second.target != node)
            return false;
        for (++op; op != ops.end() && op->second.kind == vorn::TreeOp::Kind::Create; ++op) {
            if (op->second.parent != node) return false;
        }
        return true;
    };
    // Whether `change` cut a tail off a text the step took: its note there (the change may hold
    // earlier edits of its writer too, and the note names its move's first op). A redo's note,
    // which does not say what it cut, counts too when `or_redone`; a fork's head never does,
    // as the text it cut from keeps the rest and the revert gives back its words.
    const auto cut_taken_text = [&](const vorn::ChangeMeta& change, bool or_redone) {
        const auto cut_in_change = [&](const auto& entry) {
            const auto& [key, value] = entry;
            const auto move = move_of_key(key);
            if (!move || value.kind() != vorn::VornValue::Kind::String) return false;
            const auto moving = doc_.change_at(*move);
            if (!moving || moving->id != change.id) return false;
            const auto note = read_move_value(value.as_string());
            return note &&
                   (note->cut_tail == std::optional(true) || (or_redone && !note->cut_tail));
        };
        return std::ranges::any_of(taken_by_step, [&](vorn::TreeID taken) {
            const auto meta = nodes.meta_map(taken);
            if (!meta) return false;
            const vorn::VornValue value = meta->get_value();
            return value.kind() == vorn::VornValue::Kind::Map &&
                   std::ranges::any_of(value.as_map(), cut_in_change);
        });
    };
    // The change that placed the node last made it with the tail of an Enter or a paste, cut off
    // a text the step took, unaware of the step: a repair followed that text into the take, and
    // the revert, which gives the text back to where it stood, would delete the tail with the
    // take. So for a fork, or its redo, that cut such a text: its choice point and the tail it
    // cut off go back together, or the revert would lay the words of every take flat among those
    // it gives back.
    const auto cut_off_taken_text = [&](vorn::ID placing, vorn::TreeID node) {
        const auto change = doc_.change_at(placing);
        if (!change || change_saw(doc_, vorn::ID{me, step.start}, placing)) return false;
        bool made_node = false;
        bool forked = false;
        for (const auto& [id, op] : doc_.tree_ops_of_change(change->id)) {
            if (op.kind != vorn::TreeOp::Kind::Create) continue;
            if (op.target == node) made_node = true;
            const auto meta = nodes.meta_map(op.target);
            if (meta && read_string_attribute(*meta, "kind") == "alt") forked = true;
        }
        return made_node && cut_taken_text(*change, forked);
    };
    const vorn::ID first{me, step.start};
    std::optional<vorn::VersionVector> unaware;
    bool moved = false;
    // A take in use that a text forked whole stood for, wrapped since by a repair in a seq to hold
    // what a cut beside that text made: the cut's nodes lie in the wrap.
    std::vector<vorn::TreeID> holders = made;
    for (const vorn::TreeID holder : made) {
        for (const vorn::TreeID node :
             nodes.children(vorn::TreeParent::node(holder)).value_or(std::vector<vorn::TreeID>{})) {
            const auto meta = nodes.meta_map(node);
            if (!made_by_step(node) && meta && read_string_attribute(*meta, "kind") == "seq" &&
                change_saw(doc_, node.id(), first))
                holders.push_back(node);
        }
    }
    for (const vorn::TreeID holder : holders) {
        for (const vorn::TreeID node :
             nodes.children(vorn::TreeParent::node(holder)).value_or(std::vector<vorn::TreeID>{})) {
            if (made_by_step(node)) continue;
            if (!unaware) unaware = version_without(doc_, {}, first);
            const auto placed = last_crossing_placement(doc_, first, node, {}, *unaware);
            if (!placed || !placed->op.parent || !placed->op.position ||
                made_by_step(*placed->op.parent) ||
                (!crossing_fork_made(placed->id, node) && !unseen_head_fork_made(placed->id, node) &&
                 !cut_off_taken_text(placed->id, node)))
                continue;
            const auto gone = nodes.is_node_deleted(*placed->op.parent);
            if (!gone || *gone) continue;
            if (TRY(nodes.move_at_position(node, vorn::TreeParent::node(*placed->op.parent),
                                           *placed->op.position)))
                moved = true;
        }
    }
    return moved;
}

}  // namespace penloft::core
