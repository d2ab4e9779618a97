/*
 * Records the elements of one frame as a flat vector of nodes linked by parent index, and answers
 * questions about focus from it. push_node and pop_node keep the stack open_ while the frame is
 * built; its top is the node that on_action adds to and that a new node gets as its parent. A
 * parent is stored before its children, so focus_path can climb from a node to its root and
 * tab_order can scan a subtree as one run. A NodeId is an index into nodes_ and means nothing
 * after a clear.
 */
#include "ui/input/dispatch_tree.h"

#include <algorithm>

#include "ui/core/fatal.h"

namespace ui {

void DispatchTree::clear() {
    nodes_.clear();
    open_.clear();
}

DispatchTree::NodeId DispatchTree::push_node(KeyContext context, std::optional<FocusId> focus,
                                             bool tab_stop) {
    const NodeId id = nodes_.size();
    // tab_stop is kept only together with a focus id, because tab_order dereferences the focus of
    // a tab stop without checking it.
    nodes_.push_back(Node{.parent = open_.empty() ? std::nullopt : std::optional(open_.back()),
                          .context = std::move(context),
                          .focus = focus,
                          .tab_stop = tab_stop && focus.has_value(),
                          .listeners = {}});
    open_.push_back(id);
    return id;
}

void DispatchTree::pop_node() {
    if (open_.empty()) fatal("a dispatch node was closed that was never opened");
    open_.pop_back();
}

void DispatchTree::on_action(ActionTypeId type, ActionCallback callback) {
    if (open_.empty()) fatal("an action listener was added outside every dispatch node");
    nodes_[open_.back()].listeners.push_back(
        {type, std::make_shared<const ActionCallback>(std::move(callback))});
}

std::vector<DispatchTree::NodeId> DispatchTree::focus_path(std::optional<FocusId> focused) const {
    std::vector<NodeId> path;
    if (!focused) return path;
    // When several nodes carry this focus id, the one drawn first gives the path.
    const auto node = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& candidate) {
        return candidate.focus == focused;
    });
    if (node == nodes_.end()) return path;
    for (std::optional<NodeId> id = static_cast<NodeId>(node - nodes_.begin()); id;
         id = nodes_[*id].parent) {
        path.push_back(*id);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<FocusId> DispatchTree::tab_order(std::optional<FocusId> container) const {
    std::vector<FocusId> order;
    // A control drawn twice (two views of one field) is one stop, where it is drawn first.
    auto add = [&order](FocusId id) {
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    };
    if (!container) {
        for (const Node& node : nodes_) {
            if (node.tab_stop) add(*node.focus);
        }
        return order;
    }
    const auto found = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& candidate) {
        return candidate.focus == container;
    });
    if (found == nodes_.end()) return order;
    // Nodes are stored parents first, so a container's nodes follow it without a break.
    std::vector<bool> inside(nodes_.size(), false);
    const NodeId first = static_cast<NodeId>(found - nodes_.begin());
    inside[first] = true;
    // If nodes 1 to 4 have the parents 0, 1, 2 and 0 and the container is node 1, nodes 2 and 3
    // are inside and node 4 ends the scan. The container's own node is marked but not offered as a
    // stop.
    for (NodeId id = first + 1; id < nodes_.size(); ++id) {
        const std::optional<NodeId> parent = nodes_[id].parent;
        if (!parent || !inside[*parent]) break;
        inside[id] = true;
        if (nodes_[id].tab_stop) add(*nodes_[id].focus);
    }
    return order;
}

std::vector<KeyContext> DispatchTree::key_context_path(std::span<const NodeId> path) const {
    std::vector<KeyContext> contexts;
    // Empty contexts are dropped, so a depth found in the result counts contexts, not nodes.
    for (NodeId node : path) {
        if (!nodes_[node].context.empty()) contexts.push_back(nodes_[node].context);
    }
    return contexts;
}

}  // namespace ui
