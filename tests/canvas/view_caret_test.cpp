/*
 * Checks where caret moves land, what they select and what they emit. Each test opens a short
 * document, places the caret at an offset in the shown text and calls the view's move methods
 * through act, then reads the caret, the selection and the recorded changes. Offsets count through
 * the whole text, with two characters for each paragraph break, so the expected numbers depend on
 * the exact strings opened. Placing the caret can itself be recorded, so tests that look at the
 * changes clear them first.
 */
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "tests/canvas/view_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::document::DocumentView;
using canvas::document::ViewChange;
using Cx = ui::Context<DocumentView>;
namespace fixture = shared::fixture;

class ViewCaretTest : public canvas::testing::ViewTest {
protected:
    // Counts the CaretMoved entries among the recorded changes, whatever other kinds stand between
    // them.
    size_t caret_moves() {
        return size_t(std::ranges::count_if(
            changes, [](const ViewChange& c) { return std::holds_alternative<canvas::document::CaretMoved>(c); }));
    }
};

// One row of the table: the caret starts at `from`, `move` runs once, and the caret must then be
// at `to`. The name appears in the message when a row fails.
struct MoveCase {
    const char* name;
    uint64_t from;
    std::function<void(DocumentView&, Cx&)> move;
    uint64_t to;
};

// "One two three" and "four five", two characters of paragraph break between them.
TEST_F(ViewCaretTest, MovesByCharacterWordParagraphAndDocumentLandWhereTheWriterExpects) {
    // The first paragraph covers 0 to 13 and the second 15 to 24. A word move to the right stops
    // at the end of a word, so 3 goes to 7, after "two", and 13 crosses the break to 19, after
    // "four". At a paragraph's edge a further move in that direction goes on to the next
    // paragraph's edge: 13 to 24, and 15 to 0.
    open_paragraphs({"One two three", "four five"});
    ASSERT_EQ(text(), "One two three\n\nfour five");
    const std::vector<MoveCase> cases = {
        {"left at the start", 0, [](DocumentView& v, Cx& cx) { v.move_by_chars(-1, false, cx); }, 0},
        {"right at the end", 24, [](DocumentView& v, Cx& cx) { v.move_by_chars(1, false, cx); }, 24},
        {"right", 0, [](DocumentView& v, Cx& cx) { v.move_by_chars(1, false, cx); }, 1},
        {"left", 5, [](DocumentView& v, Cx& cx) { v.move_by_chars(-1, false, cx); }, 4},
        {"word right from a space", 3, [](DocumentView& v, Cx& cx) { v.move_by_word(true, false, cx); }, 7},
        {"word left from inside", 6, [](DocumentView& v, Cx& cx) { v.move_by_word(false, false, cx); }, 4},
        {"word right over the break", 13, [](DocumentView& v, Cx& cx) { v.move_by_word(true, false, cx); }, 19},
        {"paragraph end", 2, [](DocumentView& v, Cx& cx) { v.move_to_paragraph_edge(true, false, cx); }, 13},
        {"paragraph end at an end", 13, [](DocumentView& v, Cx& cx) { v.move_to_paragraph_edge(true, false, cx); }, 24},
        {"paragraph end at the last end", 24, [](DocumentView& v, Cx& cx) { v.move_to_paragraph_edge(true, false, cx); }, 24},
        {"paragraph start", 18, [](DocumentView& v, Cx& cx) { v.move_to_paragraph_edge(false, false, cx); }, 15},
        {"paragraph start at a start", 15, [](DocumentView& v, Cx& cx) { v.move_to_paragraph_edge(false, false, cx); }, 0},
        {"document end", 3, [](DocumentView& v, Cx& cx) { v.move_to_document_edge(true, false, cx); }, 24},
        {"document start", 20, [](DocumentView& v, Cx& cx) { v.move_to_document_edge(false, false, cx); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place(c.from);
        // Makes sure the start is right, so that a wrong end below can be put down to the move.
        ASSERT_EQ(caret(), c.from);
        act(c.move);
        EXPECT_EQ(caret(), c.to);
        EXPECT_FALSE(selection());
    }
}

TEST_F(ViewCaretTest, ACharacterMoveThatHasNowhereToGoEmitsNothing) {
    open_paragraphs({"abc"});
    place(0);
    clear_events();
    act([](DocumentView& v, Cx& cx) { v.move_by_chars(-1, false, cx); });
    // The extending move is tried as well: at offset 0 it must not report an empty selection as a
    // change.
    act([](DocumentView& v, Cx& cx) { v.move_by_chars(-1, true, cx); });
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(caret(), 0u);
}

TEST_F(ViewCaretTest, MovingWithASelectionStepsFromTheHeadAndDropsTheSelection) {
    open_paragraphs({"abcdefgh"});
    place(2);
    act([](DocumentView& v, Cx& cx) {
        v.move_by_chars(1, true, cx);
        v.move_by_chars(1, true, cx);
        v.move_by_chars(1, true, cx);
    });
    EXPECT_EQ(selection(), std::pair(uint64_t(2), uint64_t(5)));
    // The head is at 5 and the anchor at 2. A plain step left gives 4, one before the head, and
    // does not collapse to the selection's left edge at 2.
    act([](DocumentView& v, Cx& cx) { v.move_by_chars(-1, false, cx); });
    EXPECT_EQ(caret(), 4u);
    EXPECT_FALSE(selection());
}

// "Before " then a choice point showing "one", then " after".
class ChoiceCaretTest : public ViewCaretTest {
protected:
    void SetUp() override {
        // "Before " covers 0 to 7, the shown take "one" 7 to 10, and " after" 10 to 16. The tests
        // below rely on these edges.
        open(fixture::document_of({fixture::text("Before "), fixture::alt({"one", "two"}), fixture::text(" after")}));
        ASSERT_EQ(text(), "Before one after");
    }
};

TEST_F(ChoiceCaretTest, ShiftSelectingStopsAtTheEdgesOfAChoicePoint) {
    place(8);
    // Five steps from 8 would reach 13, but the selection began inside the take and is held at its
    // end, 10.
    for (int i = 0; i < 5; ++i) act([](DocumentView& v, Cx& cx) { v.move_by_chars(1, true, cx); });
    EXPECT_EQ(selection(), std::pair(uint64_t(8), uint64_t(10)));

    place(2);
    // From outside, the edge holds the other way: the target 9 lies within the take, so the head
    // stops at 7, where the choice point starts.
    act([](DocumentView& v, Cx& cx) { v.move_caret_to(9, true, true, false, cx); });
    EXPECT_EQ(selection(), std::pair(uint64_t(2), uint64_t(7)));
}

TEST_F(ChoiceCaretTest, SelectAllAndTheDocumentEndsAreNotHeldBack) {
    place(8);
    // Unlike the steps above, this one passes the take's end at 10 and reaches the end of the text
    // at 16.
    act([](DocumentView& v, Cx& cx) { v.move_to_document_edge(true, true, cx); });
    EXPECT_EQ(selection(), std::pair(uint64_t(8), uint64_t(16)));
    act([](DocumentView& v, Cx& cx) { v.select_all(cx); });
    EXPECT_EQ(selection(), std::pair(uint64_t(0), uint64_t(16)));
}

TEST_F(ViewCaretTest, EveryCaretMoveEmitsCaretMovedAndRestartsTheBlink) {
    open_paragraphs({"abc def"});
    place(1);
    clear_events();
    act([](DocumentView& v, Cx& cx) { v.move_by_word(true, false, cx); });
    act([](DocumentView& v, Cx& cx) { v.move_to_document_edge(false, true, cx); });
    EXPECT_EQ(caret_moves(), 2u);
    EXPECT_TRUE(view().blink_phase());
}

TEST_F(ViewCaretTest, VerticalMovesKeepTheGoalColumnAcrossAShortLine) {
    open_paragraphs({"aaaaaaaaaaaaaaaaaaaa", "bb", "cccccccccccccccccccc"});
    // The lines start at 0, 22 and 26. Column 15 does not fit on "bb", so the caret goes to its
    // end, 24. The goal is remembered, and the next line gives 26 + 15 = 41.
    place(15);
    act([](DocumentView& v, Cx& cx) { v.move_by_lines(1, false, cx); });
    EXPECT_EQ(caret(), 24u);
    act([](DocumentView& v, Cx& cx) { v.move_by_lines(1, false, cx); });
    EXPECT_EQ(caret(), 41u);
    act([](DocumentView& v, Cx& cx) { v.move_by_lines(-2, false, cx); });
    EXPECT_EQ(caret(), 15u);
    clear_events();
    // There is no line above the first, so the caret stays and nothing is emitted, yet the goal
    // column is kept. The move by characters below is what drops it.
    act([](DocumentView& v, Cx& cx) { v.move_by_lines(-1, false, cx); });
    EXPECT_EQ(caret(), 15u);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(view().goal_x());
    act([](DocumentView& v, Cx& cx) { v.move_by_chars(1, false, cx); });
    EXPECT_FALSE(view().goal_x());
}

TEST_F(ViewCaretTest, PageMovesStopOnTheFirstAndLastLines) {
    std::vector<std::string> lines(40, "line");
    open_paragraphs(lines);
    const auto page = view().page_lines();
    ASSERT_TRUE(page);
    const uint64_t last_start = text().size() - 4;
    // Each "line" and its break take 6 characters, so this is the start of the line before the
    // last. A page down has one line left to go and must stop there, still at column 0.
    place(last_start - 6);
    act([&](DocumentView& v, Cx& cx) { v.move_by_lines(*page, false, cx); });
    EXPECT_EQ(caret(), last_start);
    clear_events();
    act([&](DocumentView& v, Cx& cx) { v.move_by_lines(*page, false, cx); });
    EXPECT_TRUE(changes.empty());
}

TEST_F(ViewCaretTest, LineEdgesAtAWrapShowTheCaretOnTheLineTheyBelongTo) {
    std::string words;
    // Long enough to wrap. As the document's one paragraph it starts at 0, so the offsets of its
    // lines can be used as caret offsets.
    for (int i = 0; i < 30; ++i) words += "word ";
    open_paragraphs({words});
    const auto blocks = view().geometry().main_blocks();
    ASSERT_FALSE(blocks.empty());
    const auto& lines = blocks[0].shape.lines;
    ASSERT_GE(lines.size(), 2u);
    place(lines[1].start + 2);
    act([](DocumentView& v, Cx& cx) { v.move_to_line_start(cx); });
    EXPECT_EQ(caret(), lines[1].start);
    // At a wrap, a caret can belong to the end of one line or the start of the next. Affinity is
    // true after moving to a line's start and false after moving to a line's end.
    EXPECT_TRUE(view().affinity());
    place(2);
    act([](DocumentView& v, Cx& cx) { v.move_to_line_end(cx); });
    EXPECT_EQ(caret(), lines[0].end);
    EXPECT_FALSE(view().affinity());
    // Selecting the whole first line shows that the caret counted as being on it and not on the
    // line below. The range is reported from low to high although the head is at its start.
    act([](DocumentView& v, Cx& cx) { v.select_to_line_start(cx); });
    EXPECT_EQ(selection(), std::pair(uint64_t(lines[0].start), uint64_t(lines[0].end)));
}

}  // namespace PENLOFT_FILE_LOCAL

namespace PENLOFT_FILE_LOCAL {

// A line height that gives the visible height no finite line count still gives a page: one line
// when the count is unknown, every line when it is past counting.
TEST_F(ViewCaretTest, APageOfAnUncountableLineHeight) {
    {
        canvas::ElementStyle style;
        style.line_height = std::numeric_limits<float>::quiet_NaN();
        open(fixture::document_from_paragraphs({"one", "two", "six"}), style);
        EXPECT_EQ(view().page_lines(), 1);
    }
    canvas::ElementStyle style;
    // Even one pixel divided by 1e-30 is 1e30 lines, more than a 64-bit integer holds. The count
    // has to come out as a number that move_by_lines can take.
    style.line_height = 1e-30f;
    open(fixture::document_from_paragraphs({"one", "two", "six"}), style);
    const auto page = view().page_lines();
    ASSERT_TRUE(page);
    act([&](DocumentView& v, Cx& cx) { v.move_by_lines(*page, false, cx); });
    // On the last line, "six".
    EXPECT_GE(caret(), 8u);
}

}  // namespace PENLOFT_FILE_LOCAL
