// The one-line input's editing actions, bound by `ui::init` in the "Input" key context.
#pragma once

#include <string_view>
#include <vector>

#include "ui/input/action.h"
#include "ui/input/key_binding.h"

namespace ui::input {

#define PENLOFT_INPUT_ACTION(Type, name)                          \
    struct Type : ActionOf<Type> {                                \
        static constexpr std::string_view kName = "input::" name; \
        bool operator==(const Type&) const = default;             \
    }

PENLOFT_INPUT_ACTION(Backspace, "Backspace");
PENLOFT_INPUT_ACTION(Delete, "Delete");
PENLOFT_INPUT_ACTION(Left, "Left");
PENLOFT_INPUT_ACTION(Right, "Right");
PENLOFT_INPUT_ACTION(Home, "Home");
PENLOFT_INPUT_ACTION(End, "End");
PENLOFT_INPUT_ACTION(SelectLeft, "SelectLeft");
PENLOFT_INPUT_ACTION(SelectRight, "SelectRight");
PENLOFT_INPUT_ACTION(SelectToHome, "SelectToHome");
PENLOFT_INPUT_ACTION(SelectToEnd, "SelectToEnd");
PENLOFT_INPUT_ACTION(WordLeft, "WordLeft");
PENLOFT_INPUT_ACTION(WordRight, "WordRight");
PENLOFT_INPUT_ACTION(SelectWordLeft, "SelectWordLeft");
PENLOFT_INPUT_ACTION(SelectWordRight, "SelectWordRight");
PENLOFT_INPUT_ACTION(DeleteWordBackward, "DeleteWordBackward");
PENLOFT_INPUT_ACTION(DeleteWordForward, "DeleteWordForward");
PENLOFT_INPUT_ACTION(SelectAll, "SelectAll");
PENLOFT_INPUT_ACTION(Undo, "Undo");
PENLOFT_INPUT_ACTION(Redo, "Redo");
PENLOFT_INPUT_ACTION(Copy, "Copy");
PENLOFT_INPUT_ACTION(Cut, "Cut");
PENLOFT_INPUT_ACTION(Paste, "Paste");

#undef PENLOFT_INPUT_ACTION

// Enter, Shift+Enter and the secondary modifier with Enter: one command, told apart by its flags.
struct Enter : ActionOf<Enter> {
    static constexpr std::string_view kName = "input::Enter";
    bool shift = false;
    bool secondary = false;
    bool operator==(const Enter&) const = default;
};

// Appends the input's key bindings to `bindings`.
void bind_input_keys(std::vector<KeyBinding>& bindings);

}  // namespace ui::input
