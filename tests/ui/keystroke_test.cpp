/*
 * Checks how keystrokes are read from text, singly or as a sequence, and what a parsed one gives
 * back: a canonical form, a form for display and the text that the press types. A failed parse
 * carries a kind and a message that quotes the input. Aliases and the order of modifiers are lost
 * in parsing, and reading the canonical form again must give an equal keystroke.
 */
#include "ui/input/keystroke.h"

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

TEST(Keystroke, ParsesToItsCanonicalAndDisplayForms) {
    struct Case {
        std::string_view text;
        std::string_view canonical;
        std::string_view display;
    };
    // The alias secondary becomes ctrl, while cmd and win become super. The canonical order is fn,
    // ctrl, alt, super, shift, but the display form puts Shift before Super. A capital "S" is
    // folded to "s" and adds no Shift. In "ctrl--" the first "-" separates and the second is the
    // key.
    const Case cases[] = {
        {"secondary-shift-s", "ctrl-shift-s", "Ctrl+Shift+S"},
        {"shift-secondary-s", "ctrl-shift-s", "Ctrl+Shift+S"},
        {"ctrl-alt-delete", "ctrl-alt-delete", "Ctrl+Alt+Delete"},
        {"shift-f10", "shift-f10", "Shift+F10"},
        {"s", "s", "S"},
        {"S", "s", "S"},
        {"escape", "escape", "Esc"},
        {"pageup", "pageup", "Page Up"},
        {"shift-pagedown", "shift-pagedown", "Shift+Page Down"},
        {"ctrl-left", "ctrl-left", "Ctrl+Left"},
        {"secondary-enter", "ctrl-enter", "Ctrl+Enter"},
        {"ctrl-space", "ctrl-space", "Ctrl+Space"},
        {"shift-alt-super-ctrl-fn-k", "fn-ctrl-alt-super-shift-k", "Fn+Ctrl+Alt+Shift+Super+K"},
        {"cmd-b", "super-b", "Super+B"},
        {"win-b", "super-b", "Super+B"},
        {"ctrl-alt-[", "ctrl-alt-[", "Ctrl+Alt+["},
        {"secondary-\\", "ctrl-\\", "Ctrl+\\"},
        {"secondary-|", "ctrl-|", "Ctrl+|"},
        {"-", "-", "-"},
        {"ctrl--", "ctrl--", "Ctrl+-"},
        {"alt-\xc3\xa9", "alt-\xc3\xa9", "Alt+\xc3\xa9"},
        {"f24", "f24", "F24"},
    };
    for (const Case& c : cases) {
        auto keystroke = Keystroke::parse(c.text);
        ASSERT_TRUE(keystroke) << c.text << ": " << keystroke.error().message();
        EXPECT_EQ(keystroke->canonical(), c.canonical) << c.text;
        EXPECT_EQ(keystroke->display(), c.display) << c.text;
        auto again = Keystroke::parse(keystroke->canonical());
        ASSERT_TRUE(again) << c.text;
        EXPECT_EQ(*again, *keystroke) << c.text;
    }
}

TEST(Keystroke, SecondaryIsControlOnThisPlatform) {
    EXPECT_EQ(*Keystroke::parse("secondary-z"), *Keystroke::parse("ctrl-z"));
    EXPECT_NE(*Keystroke::parse("secondary-z"), *Keystroke::parse("super-z"));
    // Names the five flags, so a secondary that set platform as well as control would fail the
    // comparison.
    const Modifiers control_only{
        .control = true, .alt = false, .shift = false, .platform = false, .function = false};
    EXPECT_EQ(Keystroke::parse("secondary-z")->modifiers, control_only);
}

TEST(Keystroke, KnowsWhatItTypes) {
    struct Case {
        std::string_view text;
        std::optional<std::string> typed;
    };
    // With ctrl, alt or super held no text is typed, and Shift turns "a" into "A". What Shift
    // makes of "[" depends on the keyboard layout, so key_char stays unset there.
    const Case cases[] = {
        {"a", "a"},
        {"shift-a", "A"},
        {"space", " "},
        {"shift-[", std::nullopt},
        {"ctrl-a", std::nullopt},
        {"alt-a", std::nullopt},
        {"super-a", std::nullopt},
        {"enter", std::nullopt},
        {"f1", std::nullopt},
        {"\xc3\xa9", "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Keystroke::parse(c.text)->key_char, c.typed) << c.text;
    }
}

TEST(Keystroke, RefusesWhatIsNoKeystroke) {
    using Kind = KeystrokeParseError::Kind;
    struct Case {
        std::string_view text;
        Kind kind;
        std::string message;
    };
    // Built by length, because a string_view made from the literal "\0" would stop at the NUL and
    // be empty, which is a different case.
    const std::string nul(1, '\0');
    // The part after the last separator is read as the key, so "ctrl-shift" has an unknown key and
    // not a missing one. Modifier names are case-sensitive, unlike letter keys, and blanks are not
    // trimmed. Function keys run from f1 to f24. The bytes \xff, a lone \xc3 and the overlong
    // \xc0\xaf are not valid UTF-8, so they cannot name a character as \xc3\xa9 does.
    const Case cases[] = {
        {"", Kind::MissingKey, "the keystroke \"\" names no key"},
        {"ctrl-", Kind::MissingKey, "the keystroke \"ctrl-\" names no key"},
        {"hyper-s", Kind::UnknownModifier,
         "the keystroke \"hyper-s\" has an unknown modifier \"hyper\""},
        {"Ctrl-s", Kind::UnknownModifier,
         "the keystroke \"Ctrl-s\" has an unknown modifier \"Ctrl\""},
        {"ctrl-shift", Kind::UnknownKey,
         "the keystroke \"ctrl-shift\" has an unknown key \"shift\""},
        {"pgup", Kind::UnknownKey, "the keystroke \"pgup\" has an unknown key \"pgup\""},
        {"f0", Kind::UnknownKey, "the keystroke \"f0\" has an unknown key \"f0\""},
        {"f25", Kind::UnknownKey, "the keystroke \"f25\" has an unknown key \"f25\""},
        {"ctrl-s ", Kind::UnknownKey, "the keystroke \"ctrl-s \" has an unknown key \"s \""},
        {"\xff", Kind::UnknownKey, "the keystroke \"\xff\" has an unknown key \"\xff\""},
        {"\xc3", Kind::UnknownKey, "the keystroke \"\xc3\" has an unknown key \"\xc3\""},
        {"\xc0\xaf", Kind::UnknownKey,
         "the keystroke \"\xc0\xaf\" has an unknown key \"\xc0\xaf\""},
        {nul, Kind::UnknownKey, "the keystroke \"" + nul + "\" has an unknown key \"" + nul + "\""},
    };
    for (const Case& c : cases) {
        auto keystroke = Keystroke::parse(c.text);
        ASSERT_FALSE(keystroke) << c.text;
        EXPECT_EQ(keystroke.error().kind(), c.kind) << c.text;
        EXPECT_EQ(keystroke.error().message(), c.message);
    }
}

TEST(Keystroke, ParsesSequencesSeparatedByBlanks) {
    auto sequence = parse_keystrokes("ctrl-k ctrl-c");
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->size(), 2u);
    EXPECT_EQ((*sequence)[0].canonical(), "ctrl-k");
    EXPECT_EQ((*sequence)[1].canonical(), "ctrl-c");
    // Exactly one blank stands between strokes: a doubled or trailing blank, or an empty text,
    // fails the whole sequence instead of being skipped.
    EXPECT_FALSE(parse_keystrokes("ctrl-k  ctrl-c"));
    EXPECT_FALSE(parse_keystrokes("ctrl-k "));
    EXPECT_FALSE(parse_keystrokes(""));
}

}  // namespace
}  // namespace ui
