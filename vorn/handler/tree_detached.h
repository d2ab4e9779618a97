// The content of a detached tree: each node's meta map, parent and ordered children, with no
// position keys. A plain value; its TreeHandler holds it under the detached state's mutex.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/handler/handler.h"
#include "vorn/state/tree/tree_parent.h"

namespace vorn {

// A parent as tree ops and the detached tree write it: none for the top level, the deleted
// root's id for Deleted. Unexist has no such form: a fatal error.
std::optional<TreeID> tree_parent_id(const TreeParent& parent);
inline std::unexpected<VornError> tree_error(VornTreeError error) {
    return std::unexpected(VornError(std::move(error)));
}
// Whether nodes may be created or placed under the parent: the top level or a node.
inline bool is_placeable(const TreeParent& parent) {
    return parent.kind() == TreeParent::Kind::Root || parent.kind() == TreeParent::Kind::Node;
}

struct DetachedTree {
    // Also the set of nodes.
    HashMap<TreeID, MapHandler> meta;
    // None for a node at the top level; the deleted root's id for one moved under Deleted.
    HashMap<TreeID, std::optional<TreeID>> parents;
    // Keyed like `parents`' values.
    HashMap<std::optional<TreeID>, std::vector<TreeID>> children;
    Counter next_counter = 0;

    // Refuses a parent node the tree does not hold (TreeNodeParentNotFound); IndexOutOfBound
    // past the end of the parent's list.
    [[nodiscard]] Result<TreeID, VornError> create(const TreeParent& parent, size_t index);
    // Refuses an unknown node (TreeNodeNotExist), an unknown parent node, a destination in the
    // node's own subtree (CyclicMoveError) and an index past the end of the destination's list
    // without the node, changing nothing.
    [[nodiscard]] Result<void, VornError> move(TreeID target, const TreeParent& parent,
                                               size_t index);
    // Removes the node and its whole subtree; TreeNodeNotExist for an unknown node.
    [[nodiscard]] Result<void, VornError> remove(TreeID target);

    std::optional<TreeParent> parent_of(TreeID target) const;
    const std::vector<TreeID>* children_of(const TreeParent& parent) const;
    std::optional<size_t> index_among_siblings(TreeID target) const;
    // Records {"id", "parent", "meta", "index"}, breadth first from the top level.
    VornValue deep_value() const;
};

// A named type, so that the handler's header can declare it without the tree's content.
struct DetachedTreeState : DetachedState<DetachedTree> {};

}  // namespace vorn
