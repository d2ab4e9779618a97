// What a window tells the elements on its focus path of each key pressed and let go, apart from
// the key bindings: for what a key does while it is held (Space held to pan). A listener that
// takes one ends that dispatch only; the bindings run either way. Main thread only.
#pragma once

#include <string>
#include <utility>

#include "ui/input/action.h"
#include "ui/input/keystroke.h"

namespace ui {

// A key went down, or repeats while held; `key` is named as in a keystroke.
struct KeyPressed : ActionOf<KeyPressed> {
    static constexpr std::string_view kName = "ui::KeyPressed";
    KeyPressed(std::string key_name, Modifiers held, bool repeat)
        : key(std::move(key_name)), modifiers(held), is_repeat(repeat) {}
    std::string key;
    Modifiers modifiers;
    bool is_repeat = false;
    bool operator==(const KeyPressed&) const = default;
};

struct KeyReleased : ActionOf<KeyReleased> {
    static constexpr std::string_view kName = "ui::KeyReleased";
    KeyReleased(std::string key_name, Modifiers held) : key(std::move(key_name)), modifiers(held) {}
    std::string key;
    Modifiers modifiers;
    bool operator==(const KeyReleased&) const = default;
};

}  // namespace ui
