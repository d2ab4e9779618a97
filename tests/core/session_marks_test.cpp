/*
 * Exercises how a session applies, removes and reports text marks. Small documents are built with
 * known node ids, a selection or caret is set, and the result is read back as a shape string, a
 * mark list or the pending steps. With text selected, a toggle edits the document as one undoable
 * step; with no text selected, it changes only the marks held at the caret. Offsets passed to
 * move_caret count across the whole projected document, while mark ranges and set_cursor offsets
 * count inside one text node.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using Marks = std::vector<Mark>;

// Builds the tree first and then lays each range on the node with the given number. Starts and
// ends are offsets in that node's own text, and a node may be listed more than once to carry
// several marks.
Document with_marks(DocNode root, std::initializer_list<std::pair<uint64_t, MarkRange>> ranges) {
    Document doc = document(std::move(root));
    for (const auto& [node, range] : ranges)
        add_mark_range(doc.marks, id(node), range.mark, range.start, range.end);
    return doc;
}

// A toggle removes the mark only when every selected character already has it; a single gap in any
// piece makes it apply the mark everywhere instead. Text outside the selection keeps what it had.
TEST(SessionMarks, ASelectionTogglesTheMarkOverEveryPieceInOneStep) {
    // "abc" para "def": projected 0..3, the para 3..5, "def" 5..8.
    const DocNode tree = seq(1, {text(2, "abc"), para(3), text(4, "def")});
    struct Case {
        const char* name;
        Document doc;
        Selection selection;
        Mark mark;
        const char* after;
    };
    // Projected offsets are cut to each piece: 1..7 covers 1..3 of "abc" and, as "def" starts at
    // 5, 0..2 of "def". The new emphasis on "def" therefore ends at 2, while "abc" stays
    // emphasised over 0..3. Selecting 7 to 1 covers the same text backwards.
    const Case cases[] = {
        {"a word partly strong becomes strong",
         with_marks(tree, {{2, {0, 1, Mark::Strong}}}),
         {0, 3},
         Mark::Strong,
         R"(seq[ "abc"<strong 0..3> para "def" ])"},
        {"a word wholly strong loses it",
         with_marks(tree, {{2, {0, 3, Mark::Strong}}}),
         {1, 3},
         Mark::Strong,
         R"(seq[ "abc"<strong 0..1> para "def" ])"},
        {"one piece covered, one not: applied to both",
         with_marks(tree, {{2, {0, 3, Mark::Emphasis}}}),
         {1, 7},
         Mark::Emphasis,
         R"(seq[ "abc"<emphasis 0..3> para "def"<emphasis 0..2> ])"},
        {"both pieces covered: removed from both",
         with_marks(tree, {{2, {0, 3, Mark::Emphasis}}, {4, {0, 3, Mark::Emphasis}}}),
         {7, 1},
         Mark::Emphasis,
         R"(seq[ "abc"<emphasis 0..1> para "def"<emphasis 2..3> ])"},
        {"another mark does not cover",
         with_marks(tree, {{2, {0, 3, Mark::Strong}}}),
         {0, 3},
         Mark::Underline,
         R"(seq[ "abc"<strong 0..3><underline 0..3> para "def" ])"},
        {"no marks at all",
         document(tree),
         {6, 8},
         Mark::Deleted,
         R"(seq[ "abc" para "def"<deleted 1..3> ])"},
    };
    for (const Case& c : cases) {
        Session session = Session::from_document(c.doc);
        // Taken ahead of the toggle, so that the undo at the end has something to be compared
        // with.
        const std::string before = shape(session.document());
        session.move_caret(std::nullopt, c.selection.anchor, c.selection.head, true);
        const auto caret = session.caret();
        const auto changed = session.toggle_mark(c.mark);
        ASSERT_TRUE(changed) << c.name << ": " << changed.error().message();
        EXPECT_TRUE(*changed) << c.name;
        EXPECT_EQ(shape(session.document()), c.after) << c.name;
        // Compares anchor and head as given, so a backward selection must stay backward after the
        // edit.
        EXPECT_EQ(session.selection(), c.selection) << c.name;
        EXPECT_EQ(session.caret(), caret) << c.name;
        // Two pieces may change, yet one step is recorded, which is why the single undo below
        // restores both. The size is asserted because the next line indexes the list.
        ASSERT_EQ(session.pending_steps().size(), 1u) << c.name;
        EXPECT_EQ(session.pending_steps()[0].kind, StepKind::Mark) << c.name;
        ASSERT_TRUE(session.undo()) << c.name;
        EXPECT_EQ(shape(session.document()), before) << c.name;
    }
}

// Only the "t" of "two" is strong at first, so the first toggle widens 4..5 to 4..7 and the
// second, finding the word covered, clears it. The toggles are not merged: one undo brings back
// 4..7, not the original 4..5.
TEST(SessionMarks, TogglingTwiceOverAWordTakesTheMarkAwayAgainAsTwoSteps) {
    Session session = Session::from_document(
        with_marks(seq(1, {text(2, "one two")}), {{2, {4, 5, Mark::Strong}}}));
    session.move_caret(std::nullopt, 4, 7, true);
    ASSERT_TRUE(session.toggle_mark(Mark::Strong));
    EXPECT_EQ(shape(session.document()), R"(seq[ "one two"<strong 4..7> ])");
    EXPECT_EQ(session.marks_over_selection(), Marks{Mark::Strong});
    ASSERT_TRUE(session.toggle_mark(Mark::Strong));
    EXPECT_EQ(shape(session.document()), R"(seq[ "one two" ])");
    EXPECT_EQ(session.pending_steps().size(), 2u);
    EXPECT_EQ(session.revision(), 2u);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "one two"<strong 4..7> ])");
}

// Typing marks belong to the session, not the document: toggling them leaves the shape, the
// revision and the pending steps as they were.
TEST(SessionMarks, ABareCaretTogglesTheTypingMarksOnly) {
    Session session = Session::from_document(with_marks(
        seq(1, {text(2, "abc"), para(3), text(4, "def")}), {{2, {0, 2, Mark::Underline}}}));
    const std::string before = shape(session.document());
    struct Step {
        std::optional<Selection> select;  // none: the caret at "abc" offset 2
        Mark mark;
        Marks at_caret;
    };
    // The steps share one session and build on each other, so their order matters. They start from
    // Underline, the mark of the "b" before offset 2. The expected lists do not follow toggle
    // order: Emphasis is added after Strong but listed before it.
    const Step steps[] = {
        {std::nullopt, Mark::Strong, {Mark::Strong, Mark::Underline}},
        {std::nullopt, Mark::Emphasis, {Mark::Emphasis, Mark::Strong, Mark::Underline}},
        {std::nullopt, Mark::Strong, {Mark::Emphasis, Mark::Underline}},
        {std::nullopt, Mark::Emphasis, {Mark::Underline}},
        {std::nullopt, Mark::Underline, {}},
        // A selection over the para marker alone holds no text: the caret's typing marks
        // change instead. The caret moved, so they start from the char before it again.
        {Selection{5, 3}, Mark::Deleted, {Mark::Deleted}},
    };
    session.set_cursor(id(2), 2);
    for (const Step& step : steps) {
        if (step.select)
            session.move_caret(std::nullopt, step.select->anchor, step.select->head, false);
        const auto changed = session.toggle_mark(step.mark);
        ASSERT_TRUE(changed);
        // Success holding false means the toggle was accepted but the document did not change.
        EXPECT_FALSE(*changed);
        EXPECT_EQ(session.marks_at_caret(), step.at_caret);
    }
    // The last step left the head at projected offset 3, the end of "abc". The "c" before it has
    // no underline, which is why Deleted stood alone there.
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 3}));
    EXPECT_EQ(shape(session.document()), before);
    EXPECT_TRUE(session.pending_steps().empty());
    EXPECT_EQ(session.revision(), 0u);
    // Moving the caret drops them.
    session.set_cursor(id(2), 3);
    EXPECT_EQ(session.marks_at_caret(), Marks{});
    session.set_cursor(id(2), 2);
    EXPECT_EQ(session.marks_at_caret(), Marks{Mark::Underline});
}

// A range's end is exclusive, so a caret at offset n takes the marks of the ranges that hold
// character n - 1.
TEST(SessionMarks, MarksAtTheCaretAreThoseOfTheCharBeforeIt) {
    Session session = Session::from_document(with_marks(
        seq(1, {text(2, "abcd"), para(3), text(4, "")}),
        {{2, {0, 2, Mark::Emphasis}}, {2, {1, 3, Mark::Deleted}}, {2, {3, 4, Mark::Strong}}}));
    struct Case {
        CaretPosition caret;
        Marks marks;
    };
    // At offset 2 the character before is index 1, inside both 0..2 and 1..3; at offset 3 it is
    // index 2, inside 1..3 only. A caret in the empty text after the para does not reach back to
    // the strong "d", and an unknown node gives no marks.
    const Case cases[] = {
        {{id(2), 0}, {}},  // the first char is emphasised, but nothing stands before the caret
        {{id(2), 1}, {Mark::Emphasis}},
        {{id(2), 2}, {Mark::Emphasis, Mark::Deleted}},
        {{id(2), 3}, {Mark::Deleted}},
        {{id(2), 4}, {Mark::Strong}},
        {{id(4), 0}, {}},
        {{id(99), 3}, {}},
    };
    for (const Case& c : cases) {
        session.set_cursor(c.caret.node, c.caret.offset);
        EXPECT_EQ(session.marks_at_caret(), c.marks) << c.caret.offset;
    }
}

TEST(SessionMarks, MarksOverASelectionCoverEveryPiece) {
    // "ab" para "cd" para "ef": 0..2, 4..6, 8..10.
    Session session = Session::from_document(
        with_marks(seq(1, {text(2, "ab"), para(3), text(4, "cd"), para(5), text(6, "ef")}),
                   {{2, {0, 2, Mark::Strong}},
                    {4, {0, 2, Mark::Strong}},
                    {4, {0, 2, Mark::Underline}},
                    {6, {0, 1, Mark::Strong}},
                    {6, {1, 2, Mark::Emphasis}}}));
    struct Case {
        std::optional<Selection> selection;
        Marks marks;
    };
    // A mark is reported only if it covers all the selected text; markers in between do not count
    // against it. In 0..6 Underline is missing from "ab", so only Strong remains; in 0..10 the "f"
    // lacks Strong, so nothing does.
    const Case cases[] = {
        {Selection{0, 6}, {Mark::Strong}},
        {Selection{5, 6}, {Mark::Strong, Mark::Underline}},
        {Selection{6, 0}, {Mark::Strong}},
        {Selection{0, 10}, {}},
        {Selection{8, 9}, {Mark::Strong}},
        {Selection{2, 4}, {}},  // the para marker alone
        {Selection{1, 1}, {}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        if (c.selection) {
            session.move_caret(std::nullopt, c.selection->anchor, c.selection->head, true);
        } else {
            // The session is reused from case to case, so a case with no selection places a plain
            // caret instead.
            session.place_caret(1, true);
        }
        EXPECT_EQ(session.marks_over_selection(), c.marks)
            << (c.selection ? c.selection->anchor : 99) << ".."
            << (c.selection ? c.selection->head : 99);
    }
}

// Having neither text nor caret is not an error: the toggle succeeds, reports no change and leaves
// no typing marks behind.
TEST(SessionMarks, NoCaretAndNoSelectionChangesNothing) {
    // With no text the caret resolves nowhere.
    Session bare = Session::from_document(document(seq(1, {para(2)})));
    ASSERT_FALSE(bare.caret());
    const auto changed = bare.toggle_mark(Mark::Strong);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(*changed);
    EXPECT_EQ(bare.marks_at_caret(), Marks{});
    EXPECT_TRUE(bare.pending_steps().empty());
}

}  // namespace
}  // namespace penloft::core
