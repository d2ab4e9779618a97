// A repair may carry a node that one writer's structure edit made into a take or text holder of
// another writer's edit, as the edit's copies take its text on. An undo of that other edit,
// unaware of the node, drops the holder and the node with it, though it never saw the node and
// meant to take back only its own step. Such a node goes back where the edit that made it left
// it, at the key that edit's op named, so that every peer writes the same place, whichever of
// the undo and the repair reached it first. A node the undo did see and put back, which a move
// it did not see took into what it drops, as a fork across inside the step's take takes a
// paragraph the step took whole, stays where the undo put it.
#include <algorithm>
#include <optional>
#include <vector>

#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// The nodes under `top`, itself left out.
std::vector<vorn::TreeID> nodes_under(const vorn::TreeHandler& nodes, vorn::TreeID top) {
    std::vector<vorn::TreeID> found =
        nodes.children(vorn::TreeParent::node(top)).value_or(std::vector<vorn::TreeID>{});
    for (size_t at = 0; at < found.size(); ++at) {
        const auto below = nodes.children(vorn::TreeParent::node(found[at]));
        if (below) found.insert(found.end(), below->begin(), below->end());
    }
    return found;
}

// The delete of the nearest ancestor of `node` that was deleted itself.
std::optional<vorn::ID> drop_above(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    for (auto parent = nodes.parent_of(node); parent;) {
        const std::optional<vorn::TreeID> up = parent->as_node();
        if (!up) return std::nullopt;
        if (const auto dropped = nodes.deletion_of(*up)) return dropped;
        parent = nodes.parent_of(*up);
    }
    return std::nullopt;
}

// Where the change that made `node` last put it.
std::optional<vorn::TreeOp> left_by_maker(const vorn::VornDoc& doc, vorn::TreeID node) {
    const vorn::ID made{node.peer, node.counter};
    std::optional<vorn::TreeOp> left;
    for (const auto& [id, op] : doc.tree_ops_of_change(made)) {
        if (id.counter < made.counter || op.target != node) continue;
        if (op.kind == vorn::TreeOp::Kind::Delete) return std::nullopt;
        left = op;
    }
    return left;
}

// Where the change of `drop` last moved `node`, as an undo puts back the nodes its step took.
std::optional<vorn::TreeOp> put_back_by_drop(const vorn::VornDoc& doc, vorn::ID drop, vorn::TreeID node) {
    std::optional<vorn::TreeOp> put;
    for (const auto& [id, op] : doc.tree_ops_of_change(drop)) {
        if (op.target == node && op.kind == vorn::TreeOp::Kind::Move) put = op;
    }
    return put;
}

}  // namespace

Result<bool> Peer::take_unseen_nodes_out_of_drops(
    const std::vector<std::pair<vorn::ID, vorn::TreeOp>>& ops_on_deleted) {
    const vorn::TreeHandler nodes = tree();
    std::vector<vorn::TreeID> candidates;
    for (const auto& [id, op] : ops_on_deleted) {
        if (op.kind == vorn::TreeOp::Kind::Delete) {
            const std::vector<vorn::TreeID> under = nodes_under(nodes, op.target);
            candidates.insert(candidates.end(), under.begin(), under.end());
        } else if (nodes.parent_of(op.target) != vorn::TreeParent::deleted()) {
            candidates.push_back(op.target);
        }
    }
    std::ranges::sort(candidates);
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    bool moved = false;
    for (const vorn::TreeID node : candidates) {
        const auto dropped = drop_above(nodes, node);
        const auto last = nodes.last_move_of(node);
        if (!dropped || !last || change_saw(doc_, *dropped, *last)) continue;
        const auto left = change_saw(doc_, *dropped, vorn::ID{node.peer, node.counter})
                              ? put_back_by_drop(doc_, *dropped, node)
                              : left_by_maker(doc_, node);
        if (!left || !left->parent || !left->position ||
            nodes.parent_of(node) == vorn::TreeParent::node(*left->parent))
            continue;
        const auto gone = nodes.is_node_deleted(*left->parent);
        if (!gone || *gone) continue;
        if (TRY(nodes.move_at_position(node, vorn::TreeParent::node(*left->parent), *left->position)))
            moved = true;
    }
    return moved;
}

}  // namespace penloft::core
