// The dispatch tree of one window's frame: a node per element that declares a key context,
// a focus handle or action listeners, with its parent. The window rebuilds it every frame
// (clear, then push_node/pop_node in element order); dispatch reads it. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ui/input/action.h"
#include "ui/input/focus.h"
#include "ui/input/key_context.h"

namespace ui {

// Capture runs from the app and the window down to the focused element, bubble back up.
enum class DispatchPhase { Capture, Bubble };

// What a listener may say about the rest of a dispatch. In the capture phase the dispatch goes
// on unless a listener stops it; in the bubble phase a listener ends it unless it propagates.
class DispatchContext {
public:
    explicit DispatchContext(DispatchPhase phase) : phase_(phase) {}

    DispatchPhase phase() const { return phase_; }
    void propagate() { propagate_ = true; }
    void stop_propagation() { propagate_ = false; }

private:
    friend class ActionDispatch;
    DispatchPhase phase_;
    bool propagate_ = true;
};

using ActionCallback = std::function<void(const Action&, DispatchContext&)>;

// Shared so that a dispatch can hold the listeners it is about to call, cheaply, while they
// add listeners of their own.
struct ActionListener {
    ActionTypeId type = nullptr;
    std::shared_ptr<const ActionCallback> callback;
};

namespace detail {
template <class A, class F>
ActionCallback typed_callback(F callback) {
    return [callback = std::move(callback)](const Action& action, DispatchContext& cx) {
        callback(static_cast<const A&>(action), cx);
    };
}
}  // namespace detail

// Listeners of one level above the elements (a window's, or the app's), in the order added.
class ActionListeners {
public:
    void add(ActionTypeId type, ActionCallback callback) {
        listeners_.push_back({type, std::make_shared<const ActionCallback>(std::move(callback))});
    }
    // `callback` is called as callback(const A&, DispatchContext&).
    template <class A, class F>
    void on(F callback) {
        add(action_type_id<A>(), detail::typed_callback<A>(std::move(callback)));
    }
    const std::vector<ActionListener>& listeners() const { return listeners_; }

private:
    std::vector<ActionListener> listeners_;
};

class DispatchTree {
public:
    using NodeId = size_t;

    void clear();

    // Opens a node under the open one (or as a root) and makes it the open node.
    NodeId push_node(KeyContext context = {}, std::optional<FocusId> focus = std::nullopt);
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
    // The non-empty key contexts of `path`, in its order: what bindings are matched against.
    std::vector<KeyContext> key_context_path(std::span<const NodeId> path) const;

private:
    struct Node {
        std::optional<NodeId> parent;
        KeyContext context;
        std::optional<FocusId> focus;
        std::vector<ActionListener> listeners;
    };

    std::vector<Node> nodes_;
    std::vector<NodeId> open_;
};

}  // namespace ui
