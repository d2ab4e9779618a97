/*
 * Sends key and mouse events to a real offscreen window and checks what reaches the document:
 * text, caret, selection, marks, lists and clipboard. Each press passes through the bound keys or
 * the text input and is followed by a drawn frame, so a vertical move reads the current layout.
 * Moves and edits are tables of cases, each with a starting offset, the keys and the expected
 * result. Cases that move share one document, while cases that edit open a new one each time. The
 * last test paints a picture to look at and compares no pixels.
 */
#include <QMouseEvent>
#include <iostream>

#include <gtest/gtest.h>

#include "penloft/canvas/actions/actions.h"
#include "penloft/canvas/document/view_actions.h"
#include "tests/canvas/view_keys_fixture.h"

namespace penloft::canvas::testing {
namespace PENLOFT_FILE_LOCAL {

// Paragraphs are parted by two line feeds: offsets 0-13 "one two three", 15-19 "four", 21-41
// "five six seven eight".
const std::vector<std::string> kThree = {"one two three", "four", "five six seven eight"};
// Written out rather than joined from kThree, so that the first check below also proves how
// paragraphs are parted. It is 13 + 2 + 4 + 2 + 20 = 41 bytes long.
const std::string kThreeText = "one two three\n\nfour\n\nfive six seven eight";

// The caret is put at `from`, the keys are pressed in order, and then the caret and the selected
// text are compared. An empty `selected` means that nothing may be selected.
struct MoveCase {
    const char* name;
    uint64_t from;
    std::vector<Key> keys;
    uint64_t caret;
    std::string selected;
};

TEST_F(ViewKeysTest, KeysMoveAndSelectByCharacterWordLineParagraphAndDocument) {
    open_paragraphs(kThree);
    ASSERT_EQ(text(), kThreeText);
    // A move over a paragraph's edge crosses both line feeds at once, 15 to 13. Vertical moves
    // keep their column: from 8 down, "four" has four characters, so the caret stops at its end,
    // 19, and the next press returns to column 8 at 21 + 8 = 29. A page works alike: 32 is column
    // 11 of the last line and goes to 11 on the first.
    const MoveCase cases[] = {
        {"right", 0, {{Qt::Key_Right}}, 1, ""},
        {"left at the start", 0, {{Qt::Key_Left}}, 0, ""},
        {"left over a paragraph's edge", 15, {{Qt::Key_Left}}, 13, ""},
        {"right over a paragraph's edge", 13, {{Qt::Key_Right}}, 15, ""},
        {"right at the end", 41, {{Qt::Key_Right}}, 41, ""},
        {"word right", 0, {ctrl(Qt::Key_Right)}, 3, ""},
        {"word left", 6, {ctrl(Qt::Key_Left)}, 4, ""},
        {"select a word", 4, {ctrl_shift(Qt::Key_Right)}, 7, "two"},
        {"select two characters", 0, {shift(Qt::Key_Right), shift(Qt::Key_Right)}, 2, "on"},
        {"select back",
         3,
         {shift(Qt::Key_Left), shift(Qt::Key_Left), shift(Qt::Key_Left)},
         0,
         "one"},
        {"a move ends the selection", 0, {shift(Qt::Key_Right), {Qt::Key_Right}}, 2, ""},
        // The goal column holds across the short line between.
        {"down across a short line", 8, {{Qt::Key_Down}, {Qt::Key_Down}}, 29, ""},
        {"up across a short line", 29, {{Qt::Key_Up}, {Qt::Key_Up}}, 8, ""},
        {"down onto a short line", 8, {{Qt::Key_Down}}, 19, ""},
        {"up on the first line", 5, {{Qt::Key_Up}}, 5, ""},
        {"select down", 8, {shift(Qt::Key_Down)}, 19, "three\n\nfour"},
        {"line end", 4, {{Qt::Key_End}}, 13, ""},
        {"line start", 26, {{Qt::Key_Home}}, 21, ""},
        {"select to line end", 8, {shift(Qt::Key_End)}, 13, "three"},
        {"paragraph end", 22, {ctrl(Qt::Key_Down)}, 41, ""},
        {"paragraph start", 22, {ctrl(Qt::Key_Up)}, 21, ""},
        {"select to paragraph start", 24, {ctrl_shift(Qt::Key_Up)}, 21, "fiv"},
        {"document end", 5, {ctrl(Qt::Key_End)}, 41, ""},
        {"document start", 30, {ctrl(Qt::Key_Home)}, 0, ""},
        {"select to document end",
         16,
         {ctrl_shift(Qt::Key_End)},
         41,
         "our\n\nfive six seven eight"},
        // A page is longer than the text: it stops on the last or first line, at the same x.
        {"page down", 2, {{Qt::Key_PageDown}}, 23, ""},
        {"page up", 32, {{Qt::Key_PageUp}}, 11, ""},
        {"select a page up", 17, {shift(Qt::Key_PageUp)}, 2, "e two three\n\nfo"},
    };
    for (const MoveCase& c : cases) {
        // Moves leave the text alone, so the document is not opened again. Placing the caret drops
        // the selection and the goal column left by the case before.
        place_caret(c.from);
        for (const Key& key : c.keys)
            press(key);
        EXPECT_EQ(caret(), c.caret) << c.name;
        EXPECT_EQ(view().session().selected_text(), c.selected) << c.name;
    }
    // Selecting everything includes the breaks between the paragraphs.
    place_caret(3);
    press(ctrl(Qt::Key_A));
    EXPECT_EQ(view().session().selected_text(), kThreeText);
}

TEST_F(ViewKeysTest, APageIsTheLinesTheWindowShowsLessOne) {
    std::vector<std::string> paragraphs;
    // Eighty lines have to outlast two pages, or the second press would stop at the last line.
    // Numbers from 100 to 179 keep every line at 8 characters, on which the division by 10 below
    // relies.
    for (int i = 0; i < 80; ++i)
        paragraphs.push_back("line " + std::to_string(100 + i));
    open_paragraphs(paragraphs);
    const FrameGeometry& geometry = *view().geometry_cell();
    EXPECT_LE(geometry.visible.size.height, kWindow.height);
    // Worked out from the height really shown and the line height, so the test holds whatever font
    // is loaded.
    const auto page = static_cast<uint64_t>(
        document::page_step(geometry.visible.size.height, view().style().line_height));
    // Each paragraph is one line of 8 characters and two line feeds.
    const auto line_of = [&] { return caret() / 10; };
    place_caret(2);
    press({Qt::Key_PageDown});
    EXPECT_EQ(line_of(), page);
    // The remainder is the column, which a page move keeps at 2.
    EXPECT_EQ(caret() % 10, 2u);
    press({Qt::Key_PageDown});
    EXPECT_EQ(line_of(), 2 * page);
    press(shift(Qt::Key_PageUp));
    EXPECT_EQ(line_of(), page);
    // The selection runs between the same column of two lines that are `page` lines apart, at 10
    // bytes a line.
    EXPECT_EQ(view().session().selected_text().size(), page * 10);
}

// Holds the whole text expected after the keys, not just the changed paragraph, so an edit that
// strays elsewhere shows up.
struct EditCase {
    const char* name;
    uint64_t from;
    std::vector<Key> keys;
    std::string text;
    uint64_t caret;
};

TEST_F(ViewKeysTest, TypingBreaksAndDeletingAtBlockEdges) {
    // Enter at 4 leaves "one " and puts the caret after the two line feeds, at 6. Deleting "two"
    // by word, from either side, leaves both of its spaces and the caret at 4. Deleting to the
    // line's end stops before the paragraph break. At the document's two ends the keys change
    // nothing.
    const EditCase cases[] = {
        {"typing",
         3,
         {typed('s'), typed('!')},
         "ones! two three\n\nfour\n\nfive six seven eight",
         5},
        {"enter splits a paragraph",
         4,
         {{Qt::Key_Return}},
         "one \n\ntwo three\n\nfour\n\nfive six seven eight",
         6},
        {"backspace at a paragraph's start joins it to the one before",
         15,
         {{Qt::Key_Backspace}},
         "one two threefour\n\nfive six seven eight",
         13},
        {"delete at a paragraph's end joins the next",
         19,
         {{Qt::Key_Delete}},
         "one two three\n\nfourfive six seven eight",
         19},
        {"backspace at the document's start", 0, {{Qt::Key_Backspace}}, kThreeText, 0},
        {"delete at the document's end", 41, {{Qt::Key_Delete}}, kThreeText, 41},
        {"backspace a word",
         7,
         {ctrl(Qt::Key_Backspace)},
         "one  three\n\nfour\n\nfive six seven eight",
         4},
        {"delete a word",
         4,
         {ctrl(Qt::Key_Delete)},
         "one  three\n\nfour\n\nfive six seven eight",
         4},
        {"delete to the line's end",
         4,
         {ctrl_shift(Qt::Key_Delete)},
         "one \n\nfour\n\nfive six seven eight",
         4},
        {"delete to the line's start",
         8,
         {ctrl_shift(Qt::Key_Backspace)},
         "three\n\nfour\n\nfive six seven eight",
         0},
    };
    for (const EditCase& c : cases) {
        // The edits change the text, so each case needs a fresh document for its offsets to hold.
        open_paragraphs(kThree);
        place_caret(c.from);
        for (const Key& key : c.keys)
            press(key);
        EXPECT_EQ(text(), c.text) << c.name;
        EXPECT_EQ(caret(), c.caret) << c.name;
    }
}

TEST_F(ViewKeysTest, ShiftEnterBreaksTheLineInsideItsParagraph) {
    open_paragraphs(kThree);
    place_caret(3);
    press(shift(Qt::Key_Return));
    // A line break is one line feed, 3 to 4; a paragraph break would have moved the caret by two.
    EXPECT_EQ(caret(), 4u);
    type("x");
    EXPECT_EQ(text(), "one\nx two three\n\nfour\n\nfive six seven eight");
}

TEST_F(ViewKeysTest, EnterInsideATakeChangesNothingAndSaysNothing) {
    core::Document document = shared::fixture::document_of({shared::fixture::text("Rain "),
                                                            shared::fixture::alt({"fell", "came"}),
                                                            shared::fixture::text(" down.")});
    open(document);
    const std::string before = text();
    // "Rain " covers 0-5 and the shown take "fell" 5-9, so 7 is in the middle of it.
    place_caret(7);
    ::testing::internal::CaptureStderr();
    press({Qt::Key_Return});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(text(), before);
    EXPECT_EQ(caret(), 7u);
}

TEST_F(ViewKeysTest, HashesAndASpaceMakeAHeadingAndCtrlAltDigitsSetTheLevel) {
    open_paragraphs({"Title", "body"});
    place_caret(0);
    type("## ");
    // A heading's marker shows as a rule of three hyphens.
    EXPECT_EQ(text(), "---\n\nTitle\n\nbody");
    EXPECT_EQ(view().session().heading_level_at_caret(), std::optional<uint8_t>(2));
    // Begins with 0, which takes away the heading that typing made, and then sets each level in
    // turn. Qt numbers its digit keys consecutively, so adding the level gives the right key.
    for (int level = 0; level <= 6; ++level) {
        press(ctrl_alt(Qt::Key_0 + level));
        const auto expected =
            level == 0 ? std::nullopt : std::optional<uint8_t>(static_cast<uint8_t>(level));
        EXPECT_EQ(view().session().heading_level_at_caret(), expected) << level;
    }
    // The loop ended at level 6. The left bracket lowers the number to 5 and the right one raises
    // it to 6 again.
    press(ctrl_alt(Qt::Key_BracketLeft));
    EXPECT_EQ(view().session().heading_level_at_caret(), std::optional<uint8_t>(5));
    press(ctrl_alt(Qt::Key_BracketRight));
    EXPECT_EQ(view().session().heading_level_at_caret(), std::optional<uint8_t>(6));
}

TEST_F(ViewKeysTest, MarksToggleOverASelectionAndForTypingAtTheCaret) {
    open_paragraphs({"one two"});
    place_caret(4);
    // Selects "two" at 4-7 before the toggle, so the mark covers exactly that word.
    press({ctrl_shift(Qt::Key_Right), ctrl(Qt::Key_B)});
    EXPECT_EQ(view().session().marks_at_caret(), (std::vector<core::Mark>{core::Mark::Strong}));
    const auto& spans = view().main_text()->spans;
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, 4u);
    EXPECT_EQ(spans[0].end, 7u);

    press({{Qt::Key_End}, ctrl(Qt::Key_B), ctrl(Qt::Key_I)});
    type("x");
    EXPECT_EQ(text(), "one twox");
    EXPECT_EQ(view().session().marks_at_caret(), (std::vector<core::Mark>{core::Mark::Emphasis}));
}

TEST_F(ViewKeysTest, UndoAndRedoRestoreTheTextAndTheCaret) {
    open_paragraphs(kThree);
    place_caret(3);
    type("s");
    // The typed "s" and the break are two steps of the history, so it takes two undos to come back
    // to the first text and to the caret at 3.
    press({Qt::Key_Return});
    const std::string edited = text();
    const uint64_t edited_caret = caret();
    press(ctrl(Qt::Key_Z));
    press(ctrl(Qt::Key_Z));
    EXPECT_EQ(text(), kThreeText);
    EXPECT_EQ(caret(), 3u);
    // The two redo keys are tried one after the other, and each brings back one step.
    press(ctrl_shift(Qt::Key_Z));
    press(ctrl(Qt::Key_Y));
    EXPECT_EQ(text(), edited);
    EXPECT_EQ(caret(), edited_caret);
    // Nothing left to redo.
    press(ctrl(Qt::Key_Y));
    EXPECT_EQ(text(), edited);
}

TEST_F(ViewKeysTest, TabOutsideAListGoesOnAndInsideOneIndents) {
    open_paragraphs({"plain", "item"});
    std::vector<std::string> heard;
    // Listens on the window itself, to learn whether the view let the action pass.
    window().on_action<actions::IndentItem>(
        [&](const actions::IndentItem&, ui::DispatchContext& cx) {
            // Counting one phase keeps a single press from being recorded twice.
            if (cx.phase() == ui::DispatchPhase::Bubble) heard.push_back("window");
        });
    place_caret(0);
    press({Qt::Key_Tab});
    EXPECT_EQ(heard, (std::vector<std::string>{"window"}));
    // The unused Tab has not put a tab character into the text either.
    EXPECT_EQ(text(), "plain\n\nitem");

    // "plain" and the break take 7 bytes, so this is the start of "item".
    place_caret(7);
    press(ctrl_shift(Qt::Key_Asterisk));
    EXPECT_EQ(view().session().list_at_caret(), core::MarkerKind::item(false, 1));
    press({Qt::Key_Tab});
    EXPECT_EQ(view().session().list_at_caret(), core::MarkerKind::item(false, 2));
    // One key with its modifier, not two keys: Qt reports Shift+Tab as Key_Backtab. The first
    // press goes from level 2 to 1, the second leaves the list.
    press({Qt::Key_Backtab, Qt::ShiftModifier});
    press({Qt::Key_Backtab, Qt::ShiftModifier});
    EXPECT_EQ(view().session().list_at_caret(), std::nullopt);
    // Still the single entry from outside the list, so the Tab inside it was handled by the view.
    EXPECT_EQ(heard, (std::vector<std::string>{"window"}));
}

// Counts the choice points in a subtree, the node itself included. It goes on below a choice point
// as well, so nested ones count; a node without children ends the descent.
size_t alts_in(const core::DocNode& node) {
    size_t count = node.get<core::AltNode>() != nullptr ? 1 : 0;
    if (const auto* children = node.children()) {
        for (const core::DocNode& child : *children)
            count += alts_in(child);
    }
    return count;
}

TEST_F(ViewKeysTest, CopyThenPasteKeepsTextMarksAndForks) {
    open(shared::fixture::document_of({shared::fixture::text("Rain "),
                                       shared::fixture::alt({"fell", "came"}),
                                       shared::fixture::text(" down.")}));
    place_caret(0);
    press({ctrl_shift(Qt::Key_Right), ctrl(Qt::Key_B)});
    const std::string once = text();
    // Pastes the copy at the document's end. It holds no paragraph break, so it continues the same
    // line.
    press({ctrl(Qt::Key_A), ctrl(Qt::Key_C), ctrl(Qt::Key_End), ctrl(Qt::Key_V)});
    EXPECT_EQ(text(), once + once);
    // Comparing text cannot show this: the copy must be a choice point again, not just the words
    // of its shown take.
    EXPECT_EQ(alts_in(view().session().document().root), 2u);
    const auto& spans = view().main_text()->spans;
    ASSERT_EQ(spans.size(), 2u);
    // The second mark must lie exactly one copy further on, over the same word.
    EXPECT_EQ(spans[1].start - spans[0].start, once.size());
    EXPECT_EQ(spans[1].mark, core::Mark::Strong);
}

TEST_F(ViewKeysTest, PastedTextIsTypedOnOneLineAndMakesParagraphsOfSeveral) {
    open_paragraphs({"one", "two"});
    // Put on the platform's clipboard, from which the view reads when no other has been set.
    platform_->write_clipboard(ui::ClipboardItem{.text = "## ", .formats = {}});
    // Offset 5 is the start of "two", after "one" and the break.
    place_caret(5);
    press(ctrl(Qt::Key_V));
    // Typed, so the typing conversions see it: the paragraph becomes a heading.
    EXPECT_EQ(text(), "one---\n\ntwo");
    EXPECT_EQ(view().session().heading_level_at_caret(), std::optional<uint8_t>(2));

    // A line feed breaks the line, two break the paragraph.
    platform_->write_clipboard(ui::ClipboardItem{.text = "red\n\ngreen\nblue", .formats = {}});
    // Pasted behind "two", so "red" joins that paragraph and the rest follows as new lines.
    press({ctrl(Qt::Key_End), ctrl(Qt::Key_V)});
    EXPECT_EQ(text(), "one---\n\ntwored\n\ngreen\nblue");
    EXPECT_EQ(caret(), text().size());
}

TEST_F(ViewKeysTest, CutWithoutASelectionLeavesTextAndClipboardAlone) {
    open_paragraphs({"one"});
    // A known text on the clipboard, so that an unwanted write by the cut would show.
    platform_->write_clipboard(ui::ClipboardItem{.text = "kept", .formats = {}});
    place_caret(2);
    press(ctrl(Qt::Key_X));
    EXPECT_EQ(text(), "one");
    EXPECT_EQ(platform_->read_clipboard({})->text, "kept");
    // Shift+Left selects the "n" at 1-2, and now the same key both cuts and writes.
    press({shift(Qt::Key_Left), ctrl(Qt::Key_X)});
    EXPECT_EQ(text(), "oe");
    EXPECT_EQ(platform_->read_clipboard({})->text, "n");
}

TEST_F(ViewKeysTest, ARightPressOpensTheContextMenuWithTheKeysOfItsEntries) {
    open(shared::fixture::document_of({shared::fixture::text("Rain "),
                                       shared::fixture::alt({"fell", "came"}),
                                       shared::fixture::text(" down on the orchard.")}));
    place_caret(6);
    // Selects one character inside the shown take, so the menu opens over a document with both a
    // selection and a choice point at the caret.
    press(shift(Qt::Key_Right));
    const ui::Bounds at = view().geometry().main_area;
    QWindow& qt_window = ui::backend_qt::qt_window_of(window().platform_window());
    // A little inside the main area's corner, which puts the press on the first line of text.
    const QPointF point(at.origin.x + 4, at.origin.y + 10);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Qt wants the buttons still held after the event: the right one during the press, none
        // once it is released.
        QMouseEvent event(type, point, qt_window.mapToGlobal(point), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&qt_window, &event);
    }
    frame();
    frame();
    // picture() fails the test if the frame cannot be rendered. How the menu looks is left to the
    // eye, so the path is printed.
    const auto path = picture("context-menu.png");
    std::cout << "painted " << path.string() << "\n";
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::testing
