// What a platform window delivers of the user's input, already in the framework's terms: key
// names as lower-case text, positions in logical pixels, input-method offsets in UTF-8 bytes.
// Plain values; they are made and read on the main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "ui/input/keystroke.h"
#include "ui/core/geometry.h"

namespace ui {

// Modifiers are the keystrokes' own; no Linux desktop reports a laptop's fn key, so `function`
// stays false here.

// `key` is lower-case ("a", "enter", "left", "f10", "space", "-"); `text` is what the key types,
// empty for keys that type nothing.
struct KeyDown {
    std::string key;
    Modifiers modifiers;
    std::string text;
    bool is_repeat = false;
    friend bool operator==(const KeyDown&, const KeyDown&) = default;
};

struct KeyUp {
    std::string key;
    Modifiers modifiers;
    friend bool operator==(const KeyUp&, const KeyUp&) = default;
};

enum class MouseButton { left, right, middle, back, forward };

struct MouseDown {
    MouseButton button = MouseButton::left;
    Point position;
    Modifiers modifiers;
    // 1 for a single click, 2 for the second press of a double click, and so on.
    int click_count = 1;
    friend bool operator==(const MouseDown&, const MouseDown&) = default;
};

struct MouseUp {
    MouseButton button = MouseButton::left;
    Point position;
    Modifiers modifiers;
    int click_count = 1;
    friend bool operator==(const MouseUp&, const MouseUp&) = default;
};

struct MouseMove {
    Point position;
    Modifiers modifiers;
    // The button held while moving, if any.
    std::optional<MouseButton> pressed_button;
    friend bool operator==(const MouseMove&, const MouseMove&) = default;
};

// Touchpads give exact pixels; wheels give lines.
struct ScrollDelta {
    bool in_pixels = false;
    float x = 0;
    float y = 0;
    friend bool operator==(const ScrollDelta&, const ScrollDelta&) = default;
};

struct Wheel {
    Point position;
    ScrollDelta delta;
    Modifiers modifiers;
    friend bool operator==(const Wheel&, const Wheel&) = default;
};

// Two fingers on a touchpad drawing apart (a positive delta) or together, as far as the window
// system reports it: the scale changes by `delta` times itself.
struct Pinch {
    Point position;
    float delta = 0;
    Modifiers modifiers;
    friend bool operator==(const Pinch&, const Pinch&) = default;
};

struct FocusChange {
    bool focused = false;
    friend bool operator==(const FocusChange&, const FocusChange&) = default;
};

struct Resize {
    Size viewport;
    float scale_factor = 1;
    friend bool operator==(const Resize&, const Resize&) = default;
};

// A byte range inside the event's own UTF-8 text.
struct TextRange {
    size_t start = 0;
    size_t end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The input method finished composing `text`, which replaces any preedit.
struct ImeCommit {
    std::string text;
    friend bool operator==(const ImeCommit&, const ImeCommit&) = default;
};

// The text being composed; empty text ends the composition without committing.
struct ImePreedit {
    std::string text;
    std::optional<size_t> cursor;
    std::optional<TextRange> selected;
    friend bool operator==(const ImePreedit&, const ImePreedit&) = default;
};

using InputEvent = std::variant<KeyDown, KeyUp, MouseDown, MouseUp, MouseMove, Wheel, Pinch,
                                FocusChange, Resize, ImeCommit, ImePreedit>;

}  // namespace ui
