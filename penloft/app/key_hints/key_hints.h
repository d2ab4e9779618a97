// Key hints: a line naming commands with the keys that run them where the focus is, read from
// the bound key map and never written by hand, so a hint shows what a press would really do and
// nothing for a command without a key there. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/input/action.h"
#include "ui/input/focus.h"
#include "ui/input/key_context.h"
#include "ui/input/keystroke.h"

namespace ui {
class App;
class Keymap;
class Window;
}  // namespace ui

namespace penloft::app::key_hints {

// One item of a hint line: a command with its caption ("Previous Step"), or a caption alone
// ("hold Space to pan"), which needs no key.
class HintItem {
public:
    static HintItem command(const ui::Action& action, std::string caption);
    static HintItem caption_only(std::string caption);

    const ui::Action* action() const { return action_.get(); }
    const std::string& caption() const { return caption_; }

private:
    HintItem(std::shared_ptr<const ui::Action> action, std::string caption)
        : action_(std::move(action)), caption_(std::move(caption)) {}

    std::shared_ptr<const ui::Action> action_;
    std::string caption_;
};

// A shifted symbol of the US key row as the key that is pressed, with Shift ("?" is Shift+/);
// any other keystroke as it is.
ui::Keystroke unshifted_key(const ui::Keystroke& keystroke);

// One label per item that gives one, in item order: a caption alone as it is; a command as its
// key and the caption ("Ctrl+Left Previous Checkpoint"), or nothing when it has no binding on the
// key-context path of `focus` in the window's last frame (none when `focus` is not in it).
std::vector<std::string> hint_labels(std::span<const HintItem> items, const ui::FocusHandle& focus,
                                     ui::Window& window, ui::App& app);

// The labels joined by " · "; none when there is no label at all.
std::optional<std::string> join(std::span<const HintItem> items, const ui::FocusHandle& focus,
                                ui::Window& window, ui::App& app);

// The first keystroke of each action's binding on `path`, unshifted, skipping unbound actions.
std::vector<ui::Keystroke> bound_keystrokes(std::span<const ui::Action* const> actions,
                                            const ui::Keymap& keymap,
                                            std::span<const ui::KeyContext> path);

}  // namespace penloft::app::key_hints
