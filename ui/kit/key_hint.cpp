/*
 * Looks up the binding for an action along the key-context path of the last drawn dispatch tree,
 * and joins the display text of its keystrokes.
 */
#include "ui/kit/key_hint.h"

#include "ui/core/app.h"
#include "ui/input/keymap.h"
#include "ui/window/window.h"

namespace ui {

std::optional<std::string> key_hint(const Action& action, std::optional<FocusHandle> context,
                                    Window& window, App& app) {
    const std::optional<FocusId> focus =
        context ? std::optional<FocusId>(context->id()) : window.focus().focused();
    const DispatchTree& tree = window.drawn_dispatch_tree();
    const auto path = tree.key_context_path(tree.focus_path(focus));
    const KeyBinding* binding = app.keymap().binding_for_action(action, path);
    if (!binding) return std::nullopt;
    std::string text;
    for (const Keystroke& keystroke : binding->keystrokes()) {
        // A binding of several strokes reads with single spaces between them, as in "Ctrl+K
        // Ctrl+S".
        if (!text.empty()) text += ' ';
        text += keystroke.unshifted().display();
    }
    return text;
}

}  // namespace ui
