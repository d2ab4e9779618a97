// The input edits by what a reader sees as one character, by words with Ctrl, picks words with a
// double press, and undoes and redoes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_fixture.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// Works the input by keys and presses, then compares its text and its selection. A selection is a
// range of bytes, and an empty range is the caret.
class InputEditingTest : public InputTest {
protected:
    // Gives the input `text` and the keyboard, with the caret at the end.
    void start_with(const std::string& text) {
        // Setting the text also forgets the undo history, so a loop can call this for each case
        // without steps left from the one before. The click in focus() puts the caret somewhere in
        // the text, so End has to come last.
        edit([&](InputState& s, Context<InputState>& cx) { s.set_text(text, cx); });
        focus();
        press("end");
    }
    void press_all(const std::vector<std::string>& keys) {
        for (const auto& k : keys)
            press(k);
    }
};

// Each cluster sits between `before` and "b"; every move steps over it whole.
TEST_F(InputEditingTest, MovesDeletesAndSelectsWholeCharacters) {
    struct Cluster {
        const char* name;
        // Varies because flags are pairs of regional indicators: in a flag after a flag, four in a
        // row must be split two and two, and not be taken as one character.
        std::string before;
        std::string cluster;
    };
    // Each cluster is several code points, so stepping by code point would stop inside it. The
    // family is 4 + 3 + 4 + 3 + 4 = 18 bytes, and one backspace must take all 18.
    const std::vector<Cluster> clusters{
        {"e and a combining acute", "a", "e\xCC\x81"},
        {"thumbs up with a skin tone", "a", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"a flag", "a", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        {"a flag after a flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
         "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
        {"a family joined by zero-width joiners", "a",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
        {"a syllable of Hangul jamo", "a", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"},
        {"a digit with a keycap", "a", "1\xEF\xB8\x8F\xE2\x83\xA3"},
    };
    struct Move {
        const char* name;
        std::vector<std::string> keys;
        // Given the lengths of `before` and of the cluster.
        std::string (*text)(const Cluster&);
        // Both lengths are in bytes, as are the ranges. These are plain function pointers, so the
        // lambdas below can't capture anything.
        ByteRange (*selection)(size_t before, size_t cluster);
    };
    auto whole = [](const Cluster& c) { return c.before + c.cluster + "b"; };
    auto without = [](const Cluster& c) { return c.before + "b"; };
    auto bar_before = [](const Cluster& c) { return c.before + "|" + c.cluster + "b"; };
    // The caret starts after the "b", so the first left only steps over that. The typed "|" shows
    // where the caret stood and moves it on by one byte, hence b + 1. Shift-left and shift-right
    // expect the same range, as a range does not tell which end the caret is on.
    const std::vector<Move> moves{
        {"left twice, then typing", {"left", "left", "|"}, bar_before,
         [](size_t b, size_t) { return ByteRange{b + 1, b + 1}; }},
        {"right from before it", {"left", "left", "right"}, whole,
         [](size_t b, size_t c) { return ByteRange{b + c, b + c}; }},
        {"backspace", {"left", "backspace"}, without,
         [](size_t b, size_t) { return ByteRange{b, b}; }},
        {"delete", {"left", "left", "delete"}, without,
         [](size_t b, size_t) { return ByteRange{b, b}; }},
        {"shift-left", {"left", "shift-left"}, whole,
         [](size_t b, size_t c) { return ByteRange{b, b + c}; }},
        {"shift-right", {"left", "left", "shift-right"}, whole,
         [](size_t b, size_t c) { return ByteRange{b, b + c}; }},
    };
    for (const Cluster& c : clusters) {
        for (const Move& m : moves) {
            start_with(whole(c));
            for (const auto& k : m.keys) {
                // "|" is text to insert, not the name of a key.
                if (k == "|") {
                    type(k);
                } else {
                    press(k);
                }
            }
            EXPECT_EQ(input().text(), m.text(c)) << c.name << ", " << m.name;
            EXPECT_EQ(input().selection(), m.selection(c.before.size(), c.cluster.size()))
                << c.name << ", " << m.name;
        }
    }
}

TEST_F(InputEditingTest, CtrlMovesAndDeletesByWords) {
    struct Case {
        const char* name;
        std::string text;
        // Pressed with the caret at the end of the text, so the cases that go forward begin with
        // home.
        std::vector<std::string> keys;
        std::string after;
        ByteRange selection;
    };
    const std::string cafe = "cafe\xCC\x81";  // six bytes, one word
    // In "one two  three" the words start at bytes 0, 4 and 9, so ctrl-left goes from 14 to 9 and
    // then over both spaces to 4. Ctrl-right stops at a word's end, 3, and not at the next word's
    // start. In "hello, world!" ctrl-left passes the "!" along with the word and stops at 7.
    const std::vector<Case> cases{
        {"ctrl-left to the last word's start", "one two  three", {"ctrl-left"}, "one two  three",
         {9, 9}},
        {"ctrl-left skips the spaces", "one two  three", {"ctrl-left", "ctrl-left"},
         "one two  three", {4, 4}},
        {"ctrl-left stops at the start", "one two", {"ctrl-left", "ctrl-left", "ctrl-left"},
         "one two", {0, 0}},
        {"ctrl-right to the first word's end", "one two", {"home", "ctrl-right"}, "one two",
         {3, 3}},
        {"ctrl-right stops at the end", "one two",
         {"home", "ctrl-right", "ctrl-right", "ctrl-right"}, "one two", {7, 7}},
        {"punctuation is skipped", "hello, world!", {"ctrl-left"}, "hello, world!", {7, 7}},
        {"a combining mark stays in its word", cafe + " au lait", {"home", "ctrl-right"},
         cafe + " au lait", {6, 6}},
        {"ctrl-shift-left selects the word", "one two", {"ctrl-shift-left"}, "one two", {4, 7}},
        {"ctrl-shift-right selects the word", "one two", {"home", "ctrl-shift-right"}, "one two",
         {0, 3}},
        {"ctrl-backspace deletes the word", "one two", {"ctrl-backspace"}, "one ", {4, 4}},
        {"ctrl-backspace takes the spaces with the word", "one two  ", {"ctrl-backspace"},
         "one ", {4, 4}},
        {"ctrl-delete deletes the word", "one two", {"home", "ctrl-delete"}, " two", {0, 0}},
        {"ctrl-backspace deletes a selection only", "one two", {"shift-left", "ctrl-backspace"},
         "one tw", {6, 6}},
        {"ctrl-backspace at the start does nothing", "one", {"home", "ctrl-backspace"}, "one",
         {0, 0}},
    };
    for (const Case& c : cases) {
        start_with(c.text);
        press_all(c.keys);
        EXPECT_EQ(input().text(), c.after) << c.name;
        EXPECT_EQ(input().selection(), c.selection) << c.name;
    }
}

TEST_F(InputEditingTest, ADoublePressSelectsAWordAndATriplePressAll) {
    start_with("one two three");
    // The fake text system draws 10-pixel characters from the text's origin.
    const Point origin = *text_at("one two three") - Point{2, 0};
    struct Case {
        const char* name;
        // Pixels from the text's origin, so the character hit is x / 10.
        float x;
        int clicks;
        ByteRange selection;
    };
    // 55 hits character 5, inside "two" at bytes 4 to 7. 68 is the right half of its last letter,
    // where the nearest caret place is 7, beside the space, yet the word must be picked. 35 hits
    // the space at 3, which is selected alone. 190 is past the 130 pixels of text and picks the
    // last word.
    for (const Case& c : {Case{"on the middle word", 55, 2, {4, 7}},
                          Case{"on its last letter's right half", 68, 2, {4, 7}},
                          Case{"on a space", 35, 2, {3, 4}},
                          Case{"past the end", 190, 2, {8, 13}},
                          Case{"three presses", 55, 3, {0, 13}}}) {
        // The text is not reset between the cases: each press replaces the selection that the last
        // one left.
        click({origin.x + c.x, origin.y}, c.clicks);
        EXPECT_EQ(input().selection(), c.selection) << c.name;
    }
}

TEST_F(InputEditingTest, UndoAndRedo) {
    struct Case {
        const char* name;
        // Keys, or text to type when it is one printable character.
        std::vector<std::string> steps;
        std::string text;
    };
    // After "a", "b", left and "X" the text is "aXb": the first undo takes the X, the second takes
    // "ab" as one step. The paste case makes "aa" before its undo brings back "a". In the redo
    // case, typing "c" after the undo leaves the redo nothing to put back.
    const std::vector<Case> cases{
        {"typing in a row is one step", {"a", "b", "c", "ctrl-z"}, ""},
        {"redo puts it back", {"a", "b", "c", "ctrl-z", "ctrl-shift-z"}, "abc"},
        {"a move ends the step", {"a", "b", "left", "X", "ctrl-z"}, "ab"},
        {"two undos", {"a", "b", "left", "X", "ctrl-z", "ctrl-z"}, ""},
        {"a deletion is a step", {"a", "b", "backspace", "ctrl-z"}, "ab"},
        {"a word deletion is a step", {"a", "b", "ctrl-backspace", "ctrl-z"}, "ab"},
        {"a paste is a step", {"a", "ctrl-a", "ctrl-c", "right", "ctrl-v", "ctrl-z"}, "a"},
        {"typing after undo drops the redo", {"a", "ctrl-z", "c", "ctrl-shift-z"}, "c"},
        {"undo with nothing to undo", {"ctrl-z", "ctrl-z"}, ""},
        {"redo with nothing to redo", {"a", "ctrl-shift-z"}, "a"},
    };
    for (const Case& c : cases) {
        start_with("");
        for (const auto& step : c.steps) {
            // The names of the keys used here are longer than one character, so the length is
            // enough to tell text from a key.
            if (step.size() == 1) {
                type(step);
            } else {
                press(step);
            }
        }
        EXPECT_EQ(input().text(), c.text) << c.name;
    }
}

TEST_F(InputEditingTest, UndoRestoresTheSelectionAndReportsTheChange) {
    // Two shift-lefts from byte 7 select "wo", bytes 5 to 7, and the X replaces it. Undo must
    // bring back that range, not only a caret.
    start_with("one two");
    press("shift-left");
    press("shift-left");
    type("X");
    // Taken just before the undo, because setting the text and typing may have counted already.
    const int before = changes;
    press("ctrl-z");
    EXPECT_EQ(input().text(), "one two");
    EXPECT_EQ(input().selection(), (ByteRange{5, 7}));
    EXPECT_EQ(changes, before + 1);
}

TEST_F(InputEditingTest, AComposedWordIsUndoneAsOneStep) {
    start_with("a");
    // The preedits are only previews. If each were recorded as a step, the undo below would bring
    // back one of them and not "a".
    for (const char* composing : {"n", "ni"}) {
        send(ImePreedit{.text = composing, .cursor = 1, .selected = std::nullopt});
        redraw_if_asked();
    }
    // The commit puts one three-byte character in place of the composed "ni".
    send(ImeCommit{.text = "\xE4\xBD\xA0"});
    redraw_if_asked();
    EXPECT_EQ(input().text(), "a\xE4\xBD\xA0");
    press("ctrl-z");
    EXPECT_EQ(input().text(), "a");
}

TEST_F(InputEditingTest, SettingTheTextForgetsWhatCanBeUndone) {
    start_with("");
    type("a");
    // Were the history kept, ctrl-z would bring back "a" or the empty text.
    edit([](InputState& s, Context<InputState>& cx) { s.set_text("fresh", cx); });
    press("ctrl-z");
    EXPECT_EQ(input().text(), "fresh");
}

}  // namespace
}  // namespace ui::testing
