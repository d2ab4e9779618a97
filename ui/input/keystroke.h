// A keystroke: one key with the modifiers held, as bindings name it ("secondary-shift-s",
// "shift-f10") and as the platform reports a key press. Plain values, usable on any thread.
// On this platform "secondary" is Ctrl and the platform modifier is the Super key.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;
    bool function = false;

    bool operator==(const Modifiers&) const = default;
};

class KeystrokeParseError {
public:
    enum class Kind { MissingKey, UnknownModifier, UnknownKey };

    KeystrokeParseError(Kind kind, std::string_view text, std::string_view part)
        : kind_(kind), text_(text), part_(part) {}

    Kind kind() const { return kind_; }
    std::string message() const;

private:
    Kind kind_;
    std::string text_;  // the whole keystroke text
    std::string part_;  // the word at fault
};

struct Keystroke {
    Modifiers modifiers;
    // A named key ("left", "pageup", "f10", "escape") or one character ("s", "[", "-"); letters
    // are lower case, Shift being a modifier of its own.
    std::string key;
    // What the keystroke types, when it types: the platform gives it for key presses; parsing
    // gives it for a character key (and space) held with no modifier, and for a letter with
    // Shift.
    std::optional<std::string> key_char;

    // Modifier words joined by "-" before the key: ctrl, alt, shift, fn, super (also cmd, win),
    // and secondary for Ctrl. A letter written in capitals is the same key as in lower case.
    [[nodiscard]] static std::expected<Keystroke, KeystrokeParseError> parse(std::string_view text);

    // The text form: modifiers always in the order fn, ctrl, alt, super, shift, then the key,
    // so that two spellings of one keystroke give one text ("shift-ctrl-s" is "ctrl-shift-s").
    std::string canonical() const;
    // What the user reads: "Ctrl+Alt+Shift+Super+Page Up", with named keys as words and Esc.
    std::string display() const;
    // A shifted symbol of the US key row as the key that is pressed, with Shift ("?" is
    // Shift+/), so that a label names the key; any other keystroke as it is.
    Keystroke unshifted() const;

    // Keystrokes are equal when their keys and modifiers are; what they type does not count.
    bool operator==(const Keystroke& other) const {
        return modifiers == other.modifiers && key == other.key;
    }
};

// A sequence of keystrokes separated by single spaces ("ctrl-k ctrl-c").
[[nodiscard]] std::expected<std::vector<Keystroke>, KeystrokeParseError> parse_keystrokes(
    std::string_view text);

}  // namespace ui
