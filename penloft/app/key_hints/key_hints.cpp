/*
 * Turns commands into hint text by asking the key map which key runs each of them for a given
 * focus. hint_labels finds the key-context path of the focus in the window's drawn dispatch tree,
 * first_keystroke searches the key map along that path, and join makes one line of the labels.
 * bound_keystrokes runs the same search on a path its caller already has. Nothing is kept between
 * calls.
 */
#include "penloft/app/key_hints/key_hints.h"

#include <string_view>

#include "ui/core/app.h"
#include "ui/input/keymap.h"
#include "ui/window/window.h"

namespace penloft::app::key_hints {
namespace {

std::optional<ui::Keystroke> first_keystroke(const ui::Action& action, const ui::Keymap& keymap,
                                             std::span<const ui::KeyContext> path) {
    const ui::KeyBinding* binding = keymap.binding_for_action(action, path);
    // Only the opening keystroke of a binding is used, so a sequence of several is shown by its
    // first. The empty check has to come before front(), which is undefined on an empty sequence.
    if (binding == nullptr || binding->keystrokes().empty()) return std::nullopt;
    return unshifted_key(binding->keystrokes().front());
}

}  // namespace

HintItem HintItem::command(const ui::Action& action, std::string caption) {
    // The clone lets the caller pass a temporary action; copies of the item share it.
    return HintItem(std::shared_ptr<const ui::Action>(action.boxed_clone()), std::move(caption));
}

HintItem HintItem::caption_only(std::string caption) { return HintItem(nullptr, std::move(caption)); }

ui::Keystroke unshifted_key(const ui::Keystroke& keystroke) { return keystroke.unshifted(); }

std::vector<std::string> hint_labels(std::span<const HintItem> items, const ui::FocusHandle& focus,
                                     ui::Window& window, ui::App& app) {
    std::vector<std::string> labels;
    for (const HintItem& item : items) {
        if (item.action() == nullptr) {
            labels.push_back(item.caption());
            continue;
        }
        // Looked up afresh for every item: a hint follows the focus and the keys as they are.
        const ui::DispatchTree& tree = window.drawn_dispatch_tree();
        const auto nodes = tree.focus_path(focus.id());
        // Without a path there is no context to search in, so a command gives no label; captions
        // alone were already taken above.
        if (nodes.empty()) continue;
        const std::vector<ui::KeyContext> path = tree.key_context_path(nodes);
        const auto keystroke = first_keystroke(*item.action(), app.keymap(), path);
        if (!keystroke) continue;
        labels.push_back(keystroke->display() + " " + item.caption());
    }
    return labels;
}

std::optional<std::string> join(std::span<const HintItem> items, const ui::FocusHandle& focus,
                                ui::Window& window, ui::App& app) {
    const std::vector<std::string> labels = hint_labels(items, focus, window, app);
    if (labels.empty()) return std::nullopt;
    std::string line;
    for (const std::string& label : labels) {
        // The test is on the text so far, not on the position, so an empty caption at the start
        // brings no separator.
        if (!line.empty()) line += " · ";
        line += label;
    }
    return line;
}

std::vector<ui::Keystroke> bound_keystrokes(std::span<const ui::Action* const> actions,
                                            const ui::Keymap& keymap,
                                            std::span<const ui::KeyContext> path) {
    std::vector<ui::Keystroke> keystrokes;
    for (const ui::Action* action : actions) {
        if (auto keystroke = first_keystroke(*action, keymap, path)) {
            keystrokes.push_back(std::move(*keystroke));
        }
    }
    return keystrokes;
}

}  // namespace penloft::app::key_hints
