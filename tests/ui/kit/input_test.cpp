/*
 * Drives a text input with synthetic keys, mouse presses and input-method events, then checks its
 * text, its selection and what the last frame painted. A typical test focuses the input, sends
 * keys through type() and press(), which also draw the frame asked for, and reads the result back
 * through input(). Selections and marked ranges are byte offsets into UTF-8, so letters longer
 * than one byte are used to tell byte steps from character steps.
 */
#include "ui/kit/input.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_fixture.h"
#include "ui/kit/actions.h"
#include "ui/kit/input_actions.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

constexpr std::string_view kEAcute = "\xC3\xA9";  // é, two bytes

TEST_F(InputTest, ShowsThePlaceholderUntilTextIsTyped) {
    EXPECT_EQ(painted_text(), "Search");
    type("a");
    EXPECT_EQ(input().text(), "") << "typing reaches only a focused input";
    focus();
    type("h");
    type("i");
    EXPECT_EQ(input().text(), "hi");
    EXPECT_EQ(painted_text(), "hi");
    // One change for "h" and one for "i"; the "a" sent before the focus counts for nothing.
    EXPECT_EQ(changes, 2);
}

// Each case types into an empty focused input, then presses keys; the text and the selection
// (bytes, start before end) are what is left.
TEST_F(InputTest, EditingKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;
        std::vector<std::string> keys;
        std::string text;
        ByteRange selection;
    };
    const std::string e(kEAcute);
    // The caret starts after the last typed letter. In "shift-left twice selects" it moves from 3
    // to 1 while the anchor stays at 3, giving {1, 3}. In "right collapses a selection" {1, 2}
    // becomes a caret at its end, 2, not one step further. In the two-byte case the text is 4
    // bytes long, and two steps left go from 4 to 3 and then over the whole letter to 1.
    const std::vector<Case> cases{
        {"backspace", {"a", "b", "c"}, {"backspace"}, "ab", {2, 2}},
        {"delete at the end does nothing", {"a"}, {"delete"}, "a", {1, 1}},
        {"left then delete", {"a", "b"}, {"left", "delete"}, "a", {1, 1}},
        {"home goes to the start", {"b"}, {"home"}, "b", {0, 0}},
        {"shift-left twice selects", {"a", "b", "c"}, {"shift-left", "shift-left"}, "abc", {1, 3}},
        {"right collapses a selection", {"a", "b"}, {"shift-left", "right"}, "ab", {2, 2}},
        {"shift-home then backspace", {"a", "b"}, {"left", "shift-home", "backspace"}, "b", {0, 0}},
        {"select all", {"a", "b"}, {"ctrl-a"}, "ab", {0, 2}},
        {"a two-byte letter is one step", {"a", e, "b"}, {"left", "left"}, "a" + e + "b", {1, 1}},
        {"backspace takes the whole letter", {"a", e}, {"backspace"}, "a", {1, 1}},
        {"shift-right selects the whole letter",
         {e, "b"},
         {"home", "shift-right"},
         e + "b",
         {0, 2}},
    };
    for (const Case& c : cases) {
        // The cases share one input, so the text left by the case before is cleared first.
        edit([](InputState& s, Context<InputState>& cx) { s.set_text("", cx); });
        focus();
        for (const auto& t : c.typed)
            type(t);
        for (const auto& k : c.keys)
            press(k);
        EXPECT_EQ(input().text(), c.text) << c.name;
        EXPECT_EQ(input().selection(), c.selection) << c.name;
    }
}

TEST_F(InputTest, TypingReplacesTheSelection) {
    focus();
    for (const char* t : {"a", "b", "c"})
        type(t);
    press("shift-left");
    press("shift-left");
    // The two steps left have selected {1, 3}, so the letter takes the place of "bc".
    type("X");
    EXPECT_EQ(input().text(), "aX");
}

TEST_F(InputTest, EnterIsReportedWithoutChangingTheText) {
    focus();
    type("a");
    press("enter");
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(input().text(), "a");
}

TEST_F(InputTest, EnterChordsAreToldApartByTheirFlags) {
    focus();
    struct Case {
        const char* keys;
        bool shift;
        bool secondary;
    };
    for (const Case& c : {Case{"enter", false, false}, Case{"shift-enter", true, false},
                          Case{"ctrl-enter", false, true}}) {
        // The three chords arrive through the same report, which is why the flags are needed to
        // tell them apart and the count ends at 3.
        press(c.keys);
        EXPECT_EQ(last_enter.shift, c.shift) << c.keys;
        EXPECT_EQ(last_enter.secondary, c.secondary) << c.keys;
    }
    EXPECT_EQ(enters, 3);
}

// Escape in the input is the kit's Cancel, which goes on to what holds the input; an ancestor
// that captures undo takes it before the input undoes its own typing.
TEST_F(InputTest, EscapeReachesTheHolderAndACapturedUndoComesBeforeTheInputs) {
    int cancels = 0;
    int undos = 0;
    draw([&](Window&, App&) {
        return AnyElement(div()
                              .w(Pixels{200})
                              .on_action<Cancel>([&](const Cancel&, Window&, App&) { ++cancels; })
                              .capture_action<input::Undo>(
                                  [&](const input::Undo&, DispatchContext& cx, Window&, App&) {
                                      ++undos;
                                      // Without this the action would go on to the input, which
                                      // would take back the typed "a".
                                      cx.stop_propagation();
                                  })
                              .child(Input(state)));
    });
    focus();
    type("a");
    press("escape");
    EXPECT_EQ(cancels, 1);
    press("ctrl-z");
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(input().text(), "a");
}

TEST_F(InputTest, CopyCutAndPasteGoThroughTheClipboard) {
    focus();
    for (const char* t : {"a", "b", "c"})
        type(t);
    press("shift-left");
    press("ctrl-c");
    // Stops the test here if nothing was copied, since the next line dereferences the optional.
    ASSERT_TRUE(platform_.clipboard.has_value());
    EXPECT_EQ(platform_.clipboard->text, "c");
    press("ctrl-a");
    press("ctrl-x");
    EXPECT_EQ(platform_.clipboard->text, "abc");
    EXPECT_EQ(input().text(), "");
    press("ctrl-v");
    // The first paste leaves the caret after the pasted text, so the second one appends.
    press("ctrl-v");
    EXPECT_EQ(input().text(), "abcabc");
}

// The clipboard may hold anything: the input keeps one well-formed line.
TEST_F(InputTest, PastedLineBreaksAndMalformedBytesAreMadeSafe) {
    focus();
    platform_.clipboard =
        ClipboardItem{.text = std::string("one\r\ntwo\nthree\xFF\xC3"), .formats = {}};
    press("ctrl-v");
    // The pair \r\n becomes a single space, as does the lone \n. The stray \xFF and the unfinished
    // lead byte \xC3 each become one U+FFFD, which is three bytes long.
    EXPECT_EQ(input().text(), "one two three\xEF\xBF\xBD\xEF\xBF\xBD");
    // One backspace removes a whole three-byte replacement character and leaves the other.
    press("backspace");
    EXPECT_EQ(input().text(), "one two three\xEF\xBF\xBD");
}

TEST_F(InputTest, InputMethodComposesThroughTheElementHandler) {
    focus();
    type("a");
    send(ImePreedit{.text = "ni", .cursor = 2, .selected = std::nullopt});
    redraw_if_asked();
    EXPECT_EQ(input().text(), "ani");
    // The composed text is already part of text(): "ni" sits after the one byte of "a", so it is
    // marked as {1, 3}.
    EXPECT_EQ(input().marked_range(), (ByteRange{1, 3}));
    bool underlined = false;
    for (const auto& primitive : window().scene().primitives)
        underlined |= std::holds_alternative<Underline>(primitive);
    EXPECT_TRUE(underlined) << "the composed text is underlined";
    send(ImeCommit{.text = "\xE4\xBD\xA0"});
    redraw_if_asked();
    EXPECT_EQ(input().text(), "a\xE4\xBD\xA0");
    EXPECT_FALSE(input().marked_range());
    // The committed character is three bytes but one UTF-16 unit, so the caret is at 2 here
    // although its byte offset is 4.
    EXPECT_EQ(window().input_method_selection_utf16(input().text()), (ByteRange{2, 2}));
}

// Offsets from outside (the input method, code) are clamped and kept on character boundaries.
TEST_F(InputTest, OutsideOffsetsAreClampedToCharacterBoundaries) {
    edit([](InputState& s, Context<InputState>& cx) {
        s.set_text(std::string("a") + std::string(kEAcute), cx);
    });
    // The text is 3 bytes with boundaries at 0, 1 and 3. Offset 2 falls inside the letter and
    // moves back to 1, and 99 is clamped to 3, so the whole letter is replaced.
    edit([](InputState& s, Context<InputState>& cx) { s.replace(ByteRange{2, 99}, "!", cx); });
    EXPECT_EQ(input().text(), "a!");
    // The ends are given in reverse: 7 is clamped to the length, 2, and the range comes back with
    // its start first.
    edit([](InputState& s, Context<InputState>& cx) { s.select({7, 1}, cx); });
    EXPECT_EQ(input().selection(), (ByteRange{1, 2}));
}

TEST_F(InputTest, PressesPlaceTheCaretAndShiftExtends) {
    focus();
    for (const char* t : {"a", "b", "c", "d"})
        type(t);
    // The fake text system draws 10-pixel characters from the text's origin.
    const Point a = *text_at("abcd");
    // text_at() returns a point 2 pixels into the text, so this is 11 pixels from the origin,
    // nearest to the boundary at 10.
    click_and_redraw({a.x + 9, a.y});  // nearest the boundary after "a"
    EXPECT_EQ(input().selection(), (ByteRange{1, 1}));
    // With shift held the anchor stays at 1. The press is 31 pixels from the origin, nearest to
    // the boundary at 30, which is offset 3.
    send(MouseDown{.button = MouseButton::left,
                   .position = {a.x + 29, a.y},
                   .modifiers = {.shift = true},
                   .click_count = 1});
    send(MouseUp{.button = MouseButton::left,
                 .position = {a.x + 29, a.y},
                 .modifiers = {.shift = true},
                 .click_count = 1});
    EXPECT_EQ(input().selection(), (ByteRange{1, 3}));
}

// Two inputs over one state (a field repeated in a dialog, say) each draw the text in their own
// box.
TEST_F(InputTest, TwoInputsOverOneStateEachDrawInTheirOwnBox) {
    draw([this](Window&, App&) {
        return AnyElement(div()
                              .flex_col()
                              .w(Pixels{200})
                              .gap(Pixels{40})
                              .child(Input(state))
                              .child(Input(state)));
    });
    edit([](InputState& s, Context<InputState>& cx) { s.set_text("ab", cx); });
    std::vector<float> baselines;
    for (const auto& primitive : window().scene().primitives) {
        if (const auto* run = std::get_if<GlyphRun>(&primitive)) {
            baselines.push_back(run->glyphs.front().position.y);
        }
    }
    ASSERT_EQ(baselines.size(), 2u);
    // The second field starts 28 + 40 = 68 pixels below the first; text drawn twice in one box
    // would give 0.
    EXPECT_NEAR(baselines[1] - baselines[0], 68, 0.5f) << "28-pixel fields 40 pixels apart";
}

TEST_F(InputTest, TypingReachesTheFocusedInputWhicheverIsPaintedLast) {
    auto other = app().new_entity<InputState>([](Context<InputState>&) { return InputState(); });
    draw([&](Window&, App&) {
        return AnyElement(div()
                              .flex_col()
                              .w(Pixels{200})
                              .gap(Pixels{40})
                              .child(Input(state))
                              .child(Input(other)));
    });
    struct Case {
        const char* clicked;
        Point at;
        std::string first;
        std::string second;
    };
    // The fields span 0 to 28 and 68 to 96 pixels down, so the clicks land in their middles. The
    // second input is painted last, so the first case fails if painting order decides who gets the
    // text. The cases build on each other: the first field keeps its letter while the second is
    // typed into.
    for (const Case& c : {Case{"first", {100, 14}, "\xC3\xA9", ""},
                          Case{"second", {100, 82}, "\xC3\xA9", "\xC3\xA9"}}) {
        click_and_redraw(c.at);
        type(kEAcute);
        EXPECT_EQ(input().text(), c.first) << c.clicked;
        EXPECT_EQ(other.read(app()).text(), c.second) << c.clicked;
    }
}

}  // namespace
}  // namespace ui::testing
