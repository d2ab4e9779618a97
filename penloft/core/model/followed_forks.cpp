// A fork of a whole text moves the text node into the choice point it makes where the text
// lay; a fork across that starts at a node's start moves that node first into its take. A
// writer who had not seen the fork may move the node elsewhere at once, as a block move does:
// the tree keeps whichever move sorts last, so the choice point would stay behind holding the
// node, or lose it to the move. Where the fork took nothing else the mover had seen, the choice
// point goes where that move put the node and the node stays in it, each at the key an op
// names, so every peer writes the same places.
#include <algorithm>

#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// An undo of the fork, or a drop of its choice point, unaware of a move that crossed the fork,
// put the node back where the choice point lay: the node goes where that move put it, as it
// would have without the fork. Whether it moved.
Result<bool> follow_past_dropped_choice(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                        const vorn::TreeOp& made, const TreeOpWithId& took,
                                        vorn::ID fork, const vorn::VersionVector& from,
                                        const vorn::VersionVector& unaware) {
    const vorn::TreeID node = took.op.target;
    const auto deleted = nodes.is_node_deleted(node);
    if (!deleted || *deleted) return false;
    const auto last = nodes.last_move_of(node);
    if (!last || *last == took.id || !change_saw(doc, *last, fork)) return false;
    std::optional<vorn::TreeOp> back;
    bool drops_choice = false;
    for (const auto& [id, op] : doc.tree_ops_of_change(*last)) {
        if (id == *last) back = op;
        if (op.target == made.target && op.kind != vorn::TreeOp::Kind::Create) drops_choice = true;
    }
    if (!back || !drops_choice || back->parent != made.parent) return false;
    const auto crossing = last_crossing_move(doc, fork, node, from, unaware);
    if (!crossing || crossing->op.parent != made.parent || !crossing->op.position ||
        change_saw(doc, *last, crossing->id))
        return false;
    return TRY(nodes.move_at_position(node, vorn::TreeParent::node(*made.parent),
                                      *crossing->op.position));
}

}  // namespace

Result<bool> Peer::follow_nodes_forked_whole() {
    const vorn::TreeHandler nodes = tree();
    bool moved = false;
    const Result<void> visited = visit_forks_with_unseen_changes(
        forked_nodes_checked_,
        [&](vorn::TreeID alt, vorn::ID fork, const vorn::VersionVector& from,
            const vorn::VersionVector& unaware) -> Result<void> {
            // Such a fork makes its choice point, then moves the text into it, or makes a take
            // there and moves its first node into that, then the others.
            std::optional<TreeOpWithId> made, took;
            std::optional<vorn::TreeID> take;
            std::vector<vorn::TreeID> taken_too;
            for (const auto& [id, op] : doc_.tree_ops_of_change(fork)) {
                if (id.counter < fork.counter) continue;
                if (!made) {
                    if (op.kind == vorn::TreeOp::Kind::Create && op.target == alt)
                        made = TreeOpWithId{id, op};
                    continue;
                }
                const bool into_choice = op.parent == (take ? *take : alt);
                if (!take && !took && op.kind == vorn::TreeOp::Kind::Create && into_choice) {
                    take = op.target;
                    continue;
                }
                if (!took) {
                    if (op.kind != vorn::TreeOp::Kind::Move || !into_choice || !op.position) break;
                    took = TreeOpWithId{id, op};
                    if (!take) break;
                    continue;
                }
                if (into_choice) taken_too.push_back(op.target);
            }
            if (!took || !made->op.parent) return {};
            const vorn::TreeID node = took->op.target;
            const auto dropped = nodes.is_node_deleted(alt);
            if (dropped && *dropped) {
                if (TRY(follow_past_dropped_choice(doc_, nodes, made->op, *took, fork, from, unaware)))
                    moved = true;
                return {};
            }
            // A choice point moved since it was made lies where its writer wants it.
            if (nodes.last_move_of(alt) != made->id) return {};
            const auto deleted = nodes.is_node_deleted(node);
            if (!deleted || *deleted) return {};
            const auto last = nodes.last_move_of(node);
            if (!last) return {};
            // A word fork puts back a node the crossing move won; a take got it back already,
            // or gave it up to a rule of its own.
            const bool in_choice =
                take ? nodes.parent_of(node) == vorn::TreeParent::node(*take) : *last == took->id;
            std::optional<TreeOpWithId> crossing;
            if (in_choice) {
                crossing = last_crossing_move(doc_, fork, node, from, unaware);
            } else if (!take && !change_saw(doc_, *last, took->id) &&
                       !change_saw(doc_, took->id, *last)) {
                for (const auto& [id, op] : doc_.tree_ops_of_change(*last)) {
                    if (id == *last) crossing = TreeOpWithId{id, op};
                }
            }
            if (!crossing || crossing->op.parent != made->op.parent || !crossing->op.position)
                return {};
            if (std::ranges::any_of(taken_too, [&](vorn::TreeID other) {
                    return change_saw(doc_, crossing->id, other.id());
                }))
                return {};
            if (TRY(nodes.move_at_position(alt, vorn::TreeParent::node(*made->op.parent),
                                           *crossing->op.position)))
                moved = true;
            if (!in_choice &&
                TRY(nodes.move_at_position(node, vorn::TreeParent::node(alt), *took->op.position)))
                moved = true;
            return {};
        });
    if (!visited) return std::unexpected(visited.error());
    return moved;
}

}  // namespace penloft::core
