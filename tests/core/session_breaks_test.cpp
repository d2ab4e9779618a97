/*
 * Checks what Enter and a line break do to the document, the caret and the list of steps. Enter
 * has three outcomes here: it splits the block, it lowers an empty list item by one level, or it
 * is refused and leaves the document and the steps as they were. The caret is set first, the break
 * is made, and the result is read back as a printed shape and a projected position. In such a
 * position a paragraph or item marker takes 2 places and a line break 1.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using K = StepKind;

// An item with text is split into two of the same style and depth, while an empty item changes its
// own marker and adds no block. At the very end of the document a caret inside the take in use is
// let through, and the break goes after the choice point.
TEST(SessionBreaks, EnterSplitsContinuesOrLeavesTheBlock) {
    struct Case {
        const char* name;
        Document before;
        CaretPosition caret;
        const char* after;
        // The caret's projected position afterwards.
        uint64_t at;
        // Tells two outcomes apart: Paragraph when a block was added, Item when an empty item's
        // marker was changed.
        std::vector<StepKind> steps;
    };
    // In the middle of "abcd" the caret ends at 2 + 2 = 4, behind "ab" and the new marker. With a
    // choice point at the end it is 2 for "ab", 2 for "xy" and 2 for the marker, so 6; the take
    // "q" is not shown and adds nothing. In the last case the empty item keeps its depth, and the
    // caret is at 1 + 2 + 0 + 2 = 5.
    const Case cases[] = {
        {"the middle of a paragraph",
         document(seq(1, {text(2, "abcd")})),
         {id(2), 2},
         R"(seq[ "ab" para "cd" ])",
         4,
         {K::Paragraph}},
        {"the end of the last paragraph",
         document(seq(1, {para(2), text(3, "ab")})),
         {id(3), 2},
         R"(seq[ para "ab" para "" ])",
         6,
         {K::Paragraph}},
        {"a non-empty numbered item",
         document(seq(1, {item(2, true, 2), text(3, "abc")})),
         {id(3), 1},
         R"(seq[ item2o "a" item2o "bc" ])",
         5,
         {K::Paragraph}},
        {"the start of a non-empty item",
         document(seq(1, {item(2, false, 1), text(3, "ab")})),
         {id(3), 0},
         R"(seq[ item1 "" item1 "ab" ])",
         4,
         {K::Paragraph}},
        {"an empty item at depth 3",
         document(seq(1, {text(2, "x"), item(3, true, 3), text(4, "")})),
         {id(4), 0},
         R"(seq[ "x" item2o "" ])",
         3,
         {K::Item}},
        {"an empty item at depth 1",
         document(seq(1, {text(2, "x"), item(3, false, 1), text(4, "")})),
         {id(4), 0},
         R"(seq[ "x" para "" ])",
         3,
         {K::Item}},
        {"an empty item the next block follows",
         document(seq(1, {item(2, false, 1), text(3, ""), item(4, false, 1), text(5, "b")})),
         {id(3), 0},
         R"(seq[ para "" item1 "b" ])",
         2,
         {K::Item}},
        {"the very end of a document that a choice point ends",
         document(seq(1, {text(2, "ab"), alt(3, {text(4, "xy"), text(5, "q")})})),
         {id(4), 2},
         R"(seq[ "ab" alt{"xy" "q"} para "" ])",
         6,
         {K::Paragraph}},
        {"an empty item inside a take at the document's end breaks after the choice point",
         document(seq(
             1, {text(2, "a"), alt(3, {seq(4, {item(5, false, 2), text(6, "")}), text(7, "q")})})),
         {id(6), 0},
         R"(seq[ "a" alt{seq[ item2 "" ] "q"} para "" ])",
         5,
         {K::Paragraph}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(c.before);
        session.set_cursor(c.caret.node, c.caret.offset);
        const auto broken = session.paragraph_break();
        ASSERT_TRUE(broken) << broken.error().message();
        EXPECT_EQ(shape(session.document()), c.after);
        EXPECT_EQ(caret_position(session), c.at);
        EXPECT_EQ(step_kinds(session), c.steps);
        expect_caches_in_step(session);
        ASSERT_TRUE(session.undo());
        EXPECT_EQ(shape(session.document()), shape(c.before));
    }
}

TEST(SessionBreaks, ALineBreakIsAStepOfItsOwnKind) {
    Session session = Session::from_document(document(seq(1, {text(2, "abcd")})));
    session.set_cursor(id(2), 2);
    ASSERT_TRUE(session.insert_break(MarkerKind::line_break()));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab" break "cd" ])");
    EXPECT_EQ(caret_position(session), 3u);
    // The caret is right behind the line break, at the start of "cd", so Enter leaves an empty
    // text between the break and the new marker.
    ASSERT_TRUE(session.paragraph_break());
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab" break "" para "cd" ])");
    EXPECT_EQ(step_kinds(session), (std::vector<StepKind>{K::LineBreak, K::Paragraph}));
    // Typing after a break starts a step of its own.
    ASSERT_TRUE(session.replace_selection("x"));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab" break "" para "xcd" ])");
    EXPECT_EQ(step_kinds(session).size(), 3u);
    expect_caches_in_step(session);
}

TEST(SessionBreaks, EnterOverASelectionDeletesItAndBreaksAtItsStart) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "abc"), para(3), text(4, "def")})));
    // "abc" is at [0, 3), the marker at [3, 5) and "def" at [5, 8), so the selection covers "bc",
    // the marker and "d". Its far end is given first, and the break still goes in at 1.
    session.move_caret(std::nullopt, 6, 1, false);
    ASSERT_TRUE(session.paragraph_break());
    EXPECT_EQ(shape(session.document()), R"(seq[ "a" "" para "ef" ])");
    EXPECT_EQ(caret_position(session), 3u);
    EXPECT_FALSE(session.selection());
    // The deletion has no step of its own, so one undo brings back the words and the old marker.
    EXPECT_EQ(step_kinds(session), std::vector<StepKind>{K::Paragraph});
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" para "def" ])");
}

// A caret in a take not in use is refused even at the document's end, unlike one in the shown take
// there. An empty item inside a take is not lowered either: its Enter counts as a paragraph break
// and is refused as one.
TEST(SessionBreaks, ABreakInsideAChoicePointIsRefused) {
    struct Case {
        const char* name;
        Document before;
        CaretPosition caret;
        const char* message;
    };
    const Case cases[] = {
        {"inside a take",
         document(seq(1, {alt(3, {text(4, "xy"), text(5, "q")}), text(6, "z")})),
         {id(4), 1},
         "A paragraph break goes outside a variant, not inside an alternative"},
        {"in a take not in use at the document's end",
         document(seq(1, {text(2, "ab"), alt(3, {text(4, "xy"), text(5, "q")})})),
         {id(5), 1},
         "A paragraph break goes outside a variant, not inside an alternative"},
        {"an empty item inside a take breaks as a paragraph, refused there",
         document(seq(1, {alt(3, {seq(4, {item(5, false, 2), text(6, ""), para(9), text(10, "w")}),
                                  text(7, "q")}),
                          text(8, "z")})),
         {id(6), 0},
         "A paragraph break goes outside a variant, not inside an alternative"},
        {"no caret", document(seq(1, {para(2)})), {id(99), 0}, "No cursor to edit at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(c.before);
        // The document without text gives a session with no caret, and id(99) names no node in it,
        // so the caret is set only where there is one already.
        if (session.caret()) session.set_cursor(c.caret.node, c.caret.offset);
        const auto refused = session.paragraph_break();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), c.message);
        EXPECT_EQ(shape(session.document()), shape(c.before));
        EXPECT_TRUE(session.pending_steps().empty());
    }
}

TEST(SessionBreaks, ANewDocumentTakesABreak) {
    Session session = Session::new_document();
    ASSERT_TRUE(session.paragraph_break());
    EXPECT_EQ(shape(session.document()), R"(seq[ "" para "" ])");
    EXPECT_EQ(caret_position(session), 2u);
    expect_caches_in_step(session);
}

}  // namespace
}  // namespace penloft::core
