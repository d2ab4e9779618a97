// A fork of a whole text moves the text node into the choice point it makes where the text
// lay; a fork across that starts at a node's start moves that node first into its take. A
// writer who had not seen the fork may move the node elsewhere at once, as a block move does:
// the tree keeps whichever move sorts last, so the choice point would stay behind holding the
// node, or lose it to the move. The choice point goes where that move put the node and the node
// stays in it, each at the key an op names, so every peer writes the same places. What else the
// take holds goes along, even where the mover saw it elsewhere: the take is one choice, and
// only the move said where its first node should stand.
#include <algorithm>

#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

Result<bool> Peer::follow_nodes_forked_whole() {
    const vorn::TreeHandler nodes = tree();
    bool moved = false;
    const Result<void> visited = visit_forks_with_unseen_changes(
        forked_nodes_checked_,
        [&](vorn::TreeID alt, vorn::ID fork, const vorn::VersionVector& from,
            const vorn::VersionVector& unaware) -> Result<void> {
            // Such a fork makes its choice point, then moves the text into it, or makes a take
            // there and moves its first node into that.
            std::optional<TreeOpAt> made, took;
            std::optional<vorn::TreeID> take;
            for (const auto& [id, op] : doc_.tree_ops_of_change(fork)) {
                if (id.counter < fork.counter) continue;
                if (!made) {
                    if (op.kind == vorn::TreeOp::Kind::Create && op.target == alt)
                        made = TreeOpAt{id, op, 0};
                    continue;
                }
                const bool into_choice = op.parent == (take ? *take : alt);
                if (!take && op.kind == vorn::TreeOp::Kind::Create && into_choice) {
                    take = op.target;
                    continue;
                }
                if (op.kind == vorn::TreeOp::Kind::Move && into_choice && op.position)
                    took = TreeOpAt{id, op, 0};
                break;
            }
            if (!took || !made->op.parent) return {};
            // A choice point moved since it was made lies where its writer wants it.
            if (nodes.last_move_of(alt) != made->id) return {};
            const vorn::TreeID node = took->op.target;
            const auto deleted = nodes.is_node_deleted(node);
            if (!deleted || *deleted) return {};
            const auto last = nodes.last_move_of(node);
            if (!last) return {};
            // A word fork puts back a node the crossing move won; a take got it back already,
            // or gave it up to a rule of its own.
            const bool in_choice =
                take ? nodes.parent_of(node) == vorn::TreeParent::node(*take) : *last == took->id;
            std::optional<TreeOpAt> crossing;
            if (in_choice) {
                crossing = last_move_unseen_by(doc_, fork, node, from, unaware);
            } else if (!take && !change_saw(doc_, *last, took->id) &&
                       !change_saw(doc_, took->id, *last)) {
                for (const auto& [id, op] : doc_.tree_ops_of_change(*last)) {
                    if (id == *last) crossing = TreeOpAt{id, op, 0};
                }
            }
            if (!crossing || crossing->op.parent != made->op.parent || !crossing->op.position)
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
