// The dispatch tree of one window's frame: a node per element that declares a key context,
// a focus handle or action listeners, with its parent. The window rebuilds it every frame
// (clear, then push_node/pop_node in element order); dispatch reads it. Main thread only.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "ui/input/action_listeners.h"
#include "ui/input/focus.h"
#include "ui/input/key_context.h"

namespace ui {

class DispatchTree {
public:
    using NodeId = size_t;

    void clear();

    // Opens a node under the open one (or as a root) and makes it the open node. A focusable
    // node that is a tab stop is a control that Tab moves to.
    NodeId push_node(KeyContext context = {}, std::optional<FocusId> focus = std::nullopt,
                     bool tab_stop = false);
    // Closes the open node; its parent is open again. Requires an open node.
    void pop_node();
    // Adds a listener to the open node. Requires an open node.
    void on_action(ActionTypeId type, ActionCallback callback);
    // `callback` is called as callback(const A&, DispatchContext&).
    template <class A, class F>
    void on_action(F callback) {
        on_action(action_type_id<A>(), detail::typed_callback<A>(std::move(callback)));
    }

    std::optional<FocusId> focus_id(NodeId node) const { return nodes_[node].focus; }
    const KeyContext& key_context(NodeId node) const { return nodes_[node].context; }
    const std::vector<ActionListener>& listeners(NodeId node) const {
        return nodes_[node].listeners;
    }

    // The nodes from the root to the node of `focused`; empty when nothing is focused or the
    // focused element is not in this frame.
    std::vector<NodeId> focus_path(std::optional<FocusId> focused) const;
    // The focus ids of the tab stops inside the element that `container` focuses, or of every
    // tab stop without one, in element order (the order Tab moves in), each once; empty when
    // that element is not in this frame.
    std::vector<FocusId> tab_order(std::optional<FocusId> container = std::nullopt) const;
    // The non-empty key contexts of `path`, in its order: what bindings are matched against.
    std::vector<KeyContext> key_context_path(std::span<const NodeId> path) const;

private:
    struct Node {
        std::optional<NodeId> parent;
        KeyContext context;
        std::optional<FocusId> focus;
        bool tab_stop = false;
        std::vector<ActionListener> listeners;
    };

    std::vector<Node> nodes_;
    std::vector<NodeId> open_;
};

}  // namespace ui
