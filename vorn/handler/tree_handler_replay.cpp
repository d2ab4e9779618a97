// The steps through which a recorded tree diff is replayed as new edits: nodes placed by key
// rather than by index, and gone nodes brought back under fresh ids.
#include "vorn/common/fatal.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/tree_detached.h"
#include "vorn/handler/tree_handler.h"
#include "vorn/handler/with_txn.h"

namespace vorn {

Result<TreeID, VornError> TreeHandler::next_tree_id() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return TreeID{kPeerIdMax, (*detached)->value.next_counter};
    }
    return with_txn(attached().doc, [](Transaction& txn) -> Result<TreeID, VornError> {
        return TreeID{txn.peer(), txn.next_counter()};
    });
}

Result<IdLp, VornError> TreeHandler::next_idlp() const {
    return with_txn(attached().doc, [](Transaction& txn) -> Result<IdLp, VornError> {
        return IdLp{txn.next_lamport(), txn.peer()};
    });
}

Result<bool, VornError> TreeHandler::move_at_position(TreeID target, const TreeParent& parent,
                                                      const FractionalIndex& position) const {
    const AttachedHandler& tree = attached();
    // A replayed placement names a live place; the deleted area takes nodes only by delete.
    if (!is_placeable(parent)) return tree_error(VornTreeError::InvalidParent{});
    const std::optional<TreeParent> old_parent = parent_of(target);
    const std::optional<FractionalIndex> old_position = get_position(target);
    if (old_parent == parent && old_position == position) return false;
    const std::optional<size_t> old_index = index_among_siblings(target);
    if (!old_parent || !old_index)
        return tree_error(VornTreeError::TreeNodeDeletedOrNotExist{target});
    const IdLp idlp = TRY(next_idlp());
    size_t index = get_index_by_position(parent, NodePosition{position, idlp}).value_or(0);
    // The search counted the node's own place.
    if (*old_parent == parent && *old_index < index) --index;
    if (const std::optional<TreeID> node = parent.as_node(); node && TRY(is_node_deleted(*node)))
        return false;
    return with_txn(tree.doc, [&](Transaction& txn) -> Result<bool, VornError> {
        TRY(record_move(txn, target, parent, index, position, *old_index));
        return true;
    });
}

Result<bool, VornError> TreeHandler::create_at_position(TreeID target, const TreeParent& parent,
                                                        const FractionalIndex& position) const {
    const AttachedHandler& tree = attached();
    if (!is_placeable(parent)) return tree_error(VornTreeError::InvalidParent{});
    const std::optional<TreeParent> current = parent_of(target);
    if (current == parent) return false;
    if (current == TreeParent::root()) return move_at_position(target, parent, position);
    if (const std::optional<TreeID> up = current ? current->as_node() : std::nullopt;
        up && !is_node_missing(target) && !TRY(is_node_deleted(*up))) {
        return move_at_position(target, parent, position);
    }
    // Gone, or under a deleted node: it comes back as a node of its own. A parent node the
    // tree never held is left to the state's refusal.
    if (const std::optional<TreeID> node = parent.as_node()) {
        const Result<bool, VornError> deleted = is_node_deleted(*node);
        if (deleted && *deleted) return false;
    }
    const IdLp idlp = TRY(next_idlp());
    const size_t index = get_index_by_position(parent, NodePosition{position, idlp}).value_or(0);
    return with_txn(tree.doc, [&](Transaction& txn) -> Result<bool, VornError> {
        TRY(record_create(txn, target, parent, index, position));
        return true;
    });
}

}  // namespace vorn
