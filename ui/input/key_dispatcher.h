// Dispatch of actions and keystrokes along the focus path of a window's dispatch tree, then to
// the window's and the app's listeners. The app layer owns one KeyDispatcher per window (for
// its pending keystrokes) and hands it the frame's tree and focus path. Main thread only.
//
// Order of one action's dispatch: capture phase on the app's listeners, the window's, then the
// elements from the root to the focused one; bubble phase from the focused element to the
// root, then the window's listeners, then the app's. Listeners of one level run in the order
// added. Listeners are taken before each phase, so one may add listeners while it runs.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "ui/input/dispatch_tree.h"
#include "ui/input/keymap.h"

namespace ui {

struct DispatchTarget {
    const DispatchTree& tree;
    // The tree's nodes from the root to the focused element (DispatchTree::focus_path); empty
    // when nothing is focused, and then only the window and the app are reached.
    std::span<const DispatchTree::NodeId> path;
    const ActionListeners* window = nullptr;
    const ActionListeners* app = nullptr;
};

// Runs the listeners of `action`'s type; true when one of them ended the dispatch.
bool dispatch_action(const Action& action, const DispatchTarget& target);

enum class KeyOutcome {
    Handled,    // a bound action was taken by a listener
    Pending,    // the keystroke begins a longer binding; more may follow
    Unhandled,  // no binding ran, or no listener took its action: the key may type its text
};

class KeyDispatcher {
public:
    explicit KeyDispatcher(const Keymap& keymap) : keymap_(keymap) {}

    // Adds `keystroke` to the pending ones and runs what they bind on the target's key-context
    // path: each matching binding's action in precedence order, until a listener takes one.
    // When the sequence goes nowhere, what the pending keystrokes bound alone runs first, then
    // `keystroke` is dispatched afresh.
    KeyOutcome dispatch_keystroke(const Keystroke& keystroke, const DispatchTarget& target);
    // Gives up waiting for more keystrokes (the window's timeout, or focus moving): runs what
    // the pending keystrokes bind by themselves.
    KeyOutcome flush_pending(const DispatchTarget& target);
    // The pending keystrokes that a flush ran nothing for, oldest first, so that their text can
    // still be typed; taking them empties the list.
    std::vector<Keystroke> take_unhandled();

    std::span<const Keystroke> pending() const { return pending_; }

private:
    KeyOutcome run_actions(std::span<const std::unique_ptr<Action>> actions,
                           const DispatchTarget& target);

    const Keymap& keymap_;
    std::vector<Keystroke> pending_;
    // What the pending keystrokes bind by themselves, best first.
    std::vector<std::unique_ptr<Action>> pending_fallback_;
    std::vector<Keystroke> unhandled_;
};

}  // namespace ui
