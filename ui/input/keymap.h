// The keymap: every bound key binding, in the order bound, and the rules for which one a typed
// sequence of keystrokes runs on a key-context path. Used on the main thread.
//
// Precedence: a binding whose context holds deeper on the path (closer to the focused element)
// wins over a shallower one, and a global binding (no context) is the shallowest; among equally
// deep ones the binding bound later wins. A symbol typed with Shift ("ctrl-shift-&", as Ctrl+Shift+7
// arrives on a US layout) also runs a binding of that symbol without Shift ("ctrl-&"), after any
// binding that names the typed keystroke exactly at the same depth.
#pragma once

#include <span>
#include <vector>

#include "ui/input/key_binding.h"

namespace ui {

class Keymap {
public:
    // Appends `bindings` in their order, after everything bound before.
    void bind(std::vector<KeyBinding> bindings);
    const std::vector<KeyBinding>& bindings() const { return bindings_; }

    struct Match {
        // Bindings whose whole sequence is `typed` and that apply on the path, best first.
        std::vector<const KeyBinding*> complete;
        // Some applying binding is longer than `typed` and starts with it, at least as deep as
        // the best complete one: more keystrokes may follow.
        bool pending = false;
    };
    Match match(std::span<const Keystroke> typed, std::span<const KeyContext> path) const;

    // The binding that typing its keystrokes on `path` would run for an action equal to
    // `action` (key hints), or nullptr when no such binding is in force there.
    const KeyBinding* binding_for_action(const Action& action,
                                         std::span<const KeyContext> path) const;

private:
    std::vector<KeyBinding> bindings_;
};

}  // namespace ui
