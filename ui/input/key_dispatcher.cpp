/*
 * Sends actions to listeners and turns keystrokes into actions. dispatch_action runs a capture
 * pass from the app and window down the path, then a bubble pass back up through the levels, and
 * reports whether a listener ended it. KeyDispatcher matches each keystroke together with those
 * held in pending_; it then waits for more, runs the matched actions, or flushes a sequence that
 * came to nothing and tries the key afresh. Flushed keystrokes that no listener took gather in
 * unhandled_ until take_unhandled.
 */
#include "ui/input/key_dispatcher.h"

#include <utility>

namespace ui {

// Friend of DispatchContext: it alone resets the flag around each listener.
class ActionDispatch {
public:
    ActionDispatch(const Action& action, const DispatchTarget& target)
        : action_(action), target_(target) {}

    bool run() {
        // Callbacks are gathered as shared pointers before the first one runs, so a listener that
        // adds or drops listeners does not disturb the loop.
        std::vector<std::shared_ptr<const ActionCallback>> capture;
        collect(target_.app, capture);
        collect(target_.window, capture);
        for (DispatchTree::NodeId node : target_.path)
            collect(target_.tree.listeners(node), capture);
        DispatchContext capture_cx(DispatchPhase::Capture);
        for (const auto& callback : capture) {
            (*callback)(action_, capture_cx);
            if (!capture_cx.propagate_) return true;
        }

        std::vector<std::shared_ptr<const ActionCallback>> bubble;
        for (auto node = target_.path.rbegin(); node != target_.path.rend(); ++node) {
            collect(target_.tree.listeners(*node), bubble);
        }
        collect(target_.window, bubble);
        collect(target_.app, bubble);
        DispatchContext bubble_cx(DispatchPhase::Bubble);
        for (const auto& callback : bubble) {
            // Bubbling ends at a listener unless that listener turns propagate_ back on. The
            // capture pass has no such reset.
            bubble_cx.propagate_ = false;
            (*callback)(action_, bubble_cx);
            if (!bubble_cx.propagate_) return true;
        }
        return false;
    }

private:
    void collect(const ActionListeners* level,
                 std::vector<std::shared_ptr<const ActionCallback>>& into) const {
        if (level != nullptr) collect(level->listeners(), into);
    }
    void collect(const std::vector<ActionListener>& listeners,
                 std::vector<std::shared_ptr<const ActionCallback>>& into) const {
        for (const ActionListener& listener : listeners) {
            if (listener.type == action_.type_id()) into.push_back(listener.callback);
        }
    }

    const Action& action_;
    const DispatchTarget& target_;
};

bool dispatch_action(const Action& action, const DispatchTarget& target) {
    return ActionDispatch(action, target).run();
}

KeyOutcome KeyDispatcher::dispatch_keystroke(const Keystroke& keystroke,
                                             const DispatchTarget& target) {
    const std::vector<KeyContext> contexts = target.tree.key_context_path(target.path);
    std::vector<Keystroke> typed = pending_;
    typed.push_back(keystroke);
    Keymap::Match match = keymap_.match(typed, contexts);

    // A possible longer sequence goes before complete bindings, whose actions are cloned for
    // later. If match reports ctrl-k as both complete and pending, a following key that matches
    // nothing runs the ctrl-k action first and is then dispatched alone.
    if (match.pending) {
        pending_ = std::move(typed);
        pending_fallback_.clear();
        for (const KeyBinding* binding : match.complete) {
            pending_fallback_.push_back(binding->action().boxed_clone());
        }
        return KeyOutcome::Pending;
    }
    if (match.complete.empty() && !pending_.empty()) {
        // The flush's outcome is dropped: the result returned is that of the new key.
        flush_pending(target);
        return dispatch_keystroke(keystroke, target);
    }
    pending_.clear();
    pending_fallback_.clear();
    // The actions are copied first: a listener may bind keys and so move the keymap's bindings.
    std::vector<std::unique_ptr<Action>> actions;
    for (const KeyBinding* binding : match.complete) {
        actions.push_back(binding->action().boxed_clone());
    }
    return run_actions(actions, target);
}

KeyOutcome KeyDispatcher::flush_pending(const DispatchTarget& target) {
    // The state is emptied before the actions run, so a listener that reaches this dispatcher
    // finds no sequence pending.
    std::vector<std::unique_ptr<Action>> actions = std::move(pending_fallback_);
    std::vector<Keystroke> flushed = std::move(pending_);
    pending_.clear();
    pending_fallback_.clear();
    const KeyOutcome outcome = run_actions(actions, target);
    if (outcome == KeyOutcome::Unhandled) {
        unhandled_.insert(unhandled_.end(), flushed.begin(), flushed.end());
    }
    return outcome;
}

std::vector<Keystroke> KeyDispatcher::take_unhandled() {
    return std::exchange(unhandled_, {});
}

KeyOutcome KeyDispatcher::run_actions(std::span<const std::unique_ptr<Action>> actions,
                                      const DispatchTarget& target) {
    // The first action that is handled keeps the later ones from running; an empty list counts as
    // unhandled.
    for (const std::unique_ptr<Action>& action : actions) {
        if (dispatch_action(*action, target)) return KeyOutcome::Handled;
    }
    return KeyOutcome::Unhandled;
}

}  // namespace ui
