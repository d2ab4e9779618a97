// Action listeners and what they may say about a dispatch: the listeners of one element, of a
// window or of the app, each for one action type. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/input/action.h"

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

}  // namespace ui
