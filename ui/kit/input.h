// Input: the one-line text input drawn over an InputState: a bordered field, as wide as its box,
// showing the text, or
// the placeholder while it is empty, with the selection and the caret while it holds the keyboard.
// Typing, the editing keys (by character, or by word with Ctrl), undo and redo, the clipboard and
// the input method edit the state; a press places the caret, Shift extends the selection,
// dragging selects, a double press selects a word and a triple press all. Tab stops at it.
// Main thread only.
#pragma once

#include <optional>

#include "ui/element/div.h"
#include "ui/kit/component.h"
#include "ui/kit/icons.h"
#include "ui/kit/input_state.h"

namespace ui {

class Input : public Component<Input> {
public:
    explicit Input(Entity<InputState> state) : state_(std::move(state)) {}

    // An icon before the text, such as a magnifier for a search field.
    Input&& prefix(IconName icon) && {
        prefix_ = icon;
        return self();
    }
    // Without border or fill, for a field inside another box (a list's search line).
    Input&& plain() && {
        plain_ = true;
        return self();
    }

    // What assistive technology calls the input; its placeholder unless given.
    Input&& accessible_name(std::string name) && {
        accessible_name_ = std::move(name);
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    Entity<InputState> state_;
    std::optional<IconName> prefix_;
    bool plain_ = false;
    std::optional<std::string> accessible_name_;
};

}  // namespace ui
