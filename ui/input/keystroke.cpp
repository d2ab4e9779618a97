/*
 * Converts keystrokes between binding text and Keystroke values, and writes them out as labels.
 * parse_keystrokes cuts a sequence at its spaces and hands each piece to Keystroke::parse, which
 * takes modifier words off the front, checks what is left as the key and works out the text it
 * types. The constant table of named keys serves all three steps that need it: accepting a key,
 * deciding that it types nothing, and labelling it. Bad text comes back as an error value that
 * quotes the keystroke.
 */
#include "ui/input/keystroke.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ui {
namespace {

struct NamedKey {
    std::string_view name;
    std::string_view display;
};

constexpr std::array kNamedKeys = {
    NamedKey{"left", "Left"},
    NamedKey{"right", "Right"},
    NamedKey{"up", "Up"},
    NamedKey{"down", "Down"},
    NamedKey{"home", "Home"},
    NamedKey{"end", "End"},
    NamedKey{"pageup", "Page Up"},
    NamedKey{"pagedown", "Page Down"},
    NamedKey{"backspace", "Backspace"},
    NamedKey{"delete", "Delete"},
    NamedKey{"insert", "Insert"},
    NamedKey{"enter", "Enter"},
    NamedKey{"escape", "Esc"},
    NamedKey{"space", "Space"},
    NamedKey{"tab", "Tab"},
    NamedKey{"menu", "Menu"},
};

// Names match exactly, so "Left" is not found. The pointer leads into the constant table and stays
// valid; null means the key is no named one.
const NamedKey* find_named_key(std::string_view key) {
    for (const NamedKey& named : kNamedKeys) {
        if (named.name == key) return &named;
    }
    return nullptr;
}

// F1 to F24, written "f" and the number without a leading zero.
bool is_function_key(std::string_view key) {
    // A lone "f" fails the length test and so remains the letter key.
    if (key.size() < 2 || key.size() > 3 || key[0] != 'f') return false;
    if (key[1] < '1' || key[1] > '9') return false;
    int number = key[1] - '0';
    // "f12" gives 1, then 1 * 10 + 2 = 12; "f25" gets as far as 25 and fails the limit below.
    if (key.size() == 3) {
        if (key[2] < '0' || key[2] > '9') return false;
        number = number * 10 + (key[2] - '0');
    }
    return number <= 24;
}

// One printable code point in well-formed UTF-8.
bool is_single_character(std::string_view key) {
    if (key.empty()) return false;
    const auto lead = static_cast<uint8_t>(key[0]);
    size_t length = 0;
    uint32_t code_point = 0;
    // The lead byte tells the sequence's length and holds the top bits of the code point. For "é"
    // (C3 A9) the length is 2 and the top bits are 3; the loop below then makes (3 << 6) | 0x29 =
    // 0xE9.
    if (lead < 0x80) {
        length = 1;
        code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07;
    } else {
        return false;
    }
    // Refuses a second character and a cut-off sequence alike, and keeps the loop below within the
    // key.
    if (key.size() != length) return false;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(key[i]);
        if ((byte & 0xC0) != 0x80) return false;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    // The smallest code point that needs each length. C0 AF would decode to 0x2F, which fits in
    // one byte, so it is refused as overlong.
    constexpr std::array<uint32_t, 4> kShortest = {0, 0x80, 0x800, 0x10000};
    if (code_point < kShortest[length - 1] || code_point > 0x10FFFF) return false;
    // Surrogates are not characters in UTF-8. The last test drops control characters and the plain
    // space, which has to be written "space" because a space separates keystrokes.
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return false;
    return code_point > 0x20 && code_point != 0x7F && !(code_point >= 0x80 && code_point < 0xA0);
}

// Flags are only ever set, so repeating a word changes nothing. An unknown word, "Ctrl" with a
// capital included, returns false and leaves the modifiers as they were.
bool apply_modifier(std::string_view word, Modifiers& modifiers) {
    if (word == "ctrl" || word == "secondary") {
        modifiers.control = true;
    } else if (word == "alt") {
        modifiers.alt = true;
    } else if (word == "shift") {
        modifiers.shift = true;
    } else if (word == "fn") {
        modifiers.function = true;
    } else if (word == "super" || word == "cmd" || word == "win") {
        modifiers.platform = true;
    } else {
        return false;
    }
    return true;
}

std::optional<std::string> typed_text(const Modifiers& modifiers, std::string_view key) {
    if (modifiers.control || modifiers.alt || modifiers.platform || modifiers.function) {
        return std::nullopt;
    }
    // Tested before the table, which also lists "space" and would make it type nothing. Shift is
    // not looked at yet, so "shift-space" types a space too.
    if (key == "space") return " ";
    if (find_named_key(key) != nullptr || is_function_key(key)) return std::nullopt;
    std::string text(key);
    if (!modifiers.shift) return text;
    // What Shift makes of anything but a letter depends on the keyboard layout, which only the
    // platform's own key press knows.
    if (text.size() != 1 || text[0] < 'a' || text[0] > 'z') return std::nullopt;
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

std::string KeystrokeParseError::message() const {
    switch (kind_) {
        case Kind::MissingKey:
            return "the keystroke \"" + text_ + "\" names no key";
        case Kind::UnknownModifier:
            return "the keystroke \"" + text_ + "\" has an unknown modifier \"" + part_ + "\"";
        case Kind::UnknownKey:
            return "the keystroke \"" + text_ + "\" has an unknown key \"" + part_ + "\"";
    }
    return {};
}

std::expected<Keystroke, KeystrokeParseError> Keystroke::parse(std::string_view text) {
    using Kind = KeystrokeParseError::Kind;
    Keystroke keystroke;
    std::string_view rest = text;
    // A hyphen in the first place belongs to the key, so "-" and "ctrl--" name the minus key.
    for (size_t hyphen = rest.find('-', 1); hyphen != std::string_view::npos;
         hyphen = rest.find('-', 1)) {
        // "ctrl-shift-s" yields "ctrl", then "shift", and leaves "s". "ctrl-" leaves an empty
        // rest, reported below as a missing key.
        const std::string_view word = rest.substr(0, hyphen);
        if (!apply_modifier(word, keystroke.modifiers)) {
            return std::unexpected(KeystrokeParseError(Kind::UnknownModifier, text, word));
        }
        rest = rest.substr(hyphen + 1);
    }
    if (rest.empty()) return std::unexpected(KeystrokeParseError(Kind::MissingKey, text, rest));
    std::string key(rest);
    // Only the spelling is folded: "S" becomes "s" without setting Shift. Capitals outside ASCII
    // stay as written.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
        key[0] = static_cast<char>(key[0] - 'A' + 'a');
    }
    if (find_named_key(key) == nullptr && !is_function_key(key) && !is_single_character(key)) {
        return std::unexpected(KeystrokeParseError(Kind::UnknownKey, text, rest));
    }
    // Has to read the key before the next line moves it away.
    keystroke.key_char = typed_text(keystroke.modifiers, key);
    keystroke.key = std::move(key);
    return keystroke;
}

// parse accepts every word written here, so the text of a parsed keystroke reads back as an equal
// one.
std::string Keystroke::canonical() const {
    std::string text;
    if (modifiers.function) text += "fn-";
    if (modifiers.control) text += "ctrl-";
    if (modifiers.alt) text += "alt-";
    if (modifiers.platform) text += "super-";
    if (modifiers.shift) text += "shift-";
    return text + key;
}

Keystroke Keystroke::unshifted() const {
    // The US key row and, at the same places, what Shift types on it.
    constexpr std::string_view kKeyRow = "`1234567890-=[]\\;',./";
    // The two rows are matched by index: "&" is at 7 in this one, where the other has "7", so
    // "ctrl-&" becomes Ctrl+Shift+7. Unequal lengths would pair the wrong keys or read past the
    // end, hence the assertion.
    constexpr std::string_view kShiftedRow = "~!@#$%^&*()_+{}|:\"<>?";
    static_assert(kKeyRow.size() == kShiftedRow.size());
    if (key.size() != 1) return *this;
    const size_t place = kShiftedRow.find(key.front());
    if (place == std::string_view::npos) return *this;
    Keystroke pressed{.modifiers = modifiers, .key = std::string(1, kKeyRow[place]), .key_char = std::nullopt};
    pressed.modifiers.shift = true;
    return pressed;
}

std::string Keystroke::display() const {
    std::string text;
    if (modifiers.function) text += "Fn+";
    if (modifiers.control) text += "Ctrl+";
    if (modifiers.alt) text += "Alt+";
    if (modifiers.shift) text += "Shift+";
    if (modifiers.platform) text += "Super+";
    if (const NamedKey* named = find_named_key(key)) return text + std::string(named->display);
    std::string shown = key;
    // Turns "f10" into "F10". Bytes of a multi-byte character lie outside a to z and pass
    // unchanged, so the UTF-8 stays whole.
    std::transform(shown.begin(), shown.end(), shown.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text + shown;
}

std::expected<std::vector<Keystroke>, KeystrokeParseError> parse_keystrokes(std::string_view text) {
    std::vector<Keystroke> keystrokes;
    size_t start = 0;
    while (true) {
        const size_t space = text.find(' ', start);
        // For the last piece `space` is npos, and substr cuts the oversized count down to the end
        // of the text. Empty text, a doubled space or a trailing one gives an empty piece, which
        // parse refuses as a missing key; a successful result therefore holds at least one
        // keystroke.
        auto keystroke = Keystroke::parse(text.substr(start, space - start));
        if (!keystroke) return std::unexpected(std::move(keystroke.error()));
        keystrokes.push_back(std::move(*keystroke));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return keystrokes;
}

}  // namespace ui
