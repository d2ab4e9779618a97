/*
 * Checks how a block's kind is read from the markers in front of its text, how it is set, and how
 * typing, Enter and Backspace change it. A typical test builds a small document out of numbered
 * nodes, opens a session on it, places the caret by node and offset, makes an edit and compares
 * the printed shape with an expected string. Positions count markers as well as letters: here a
 * heading marker takes 5 places and a paragraph or item marker 2. Edits are also checked as steps,
 * through the list of step kinds and through undo. The caret has to be set before the edit, since
 * it names the block that changes.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/list_prefix.h"
#include "penloft/core/session/marker_runs.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using K = StepKind;

// Reduces a marker run to the low words of its node ids, which are the numbers given to the
// builders, so that a run can be compared with a short list such as {3, 4}. The order is kept, so
// a run in the wrong order fails too.
std::vector<uint64_t> numbers(const std::vector<MarkerEntry>& run) {
    std::vector<uint64_t> found;
    for (const MarkerEntry& marker : run)
        found.push_back(marker.node.lo);
    return found;
}

// Nodes 6 and 8 meet at position 11, yet they belong to two blocks, because text 7 lies between
// them without any width.
TEST(SessionBlockKinds, MarkerRunsStopAtAnEmptyTextBetweenMarkers) {
    // "a" [0,1), a heading [1,6) and a paragraph [6,8) touching, "b" [8,9), a paragraph
    // [9,11), an empty text at 11, a paragraph [11,13), "c" [13,14).
    const Projection shown =
        Projection::build(seq(1, {text(2, "a"), section(3, 1), para(4), text(5, "b"), para(6),
                                  text(7, ""), para(8), text(9, "c")}),
                          {});
    struct Case {
        uint64_t position;
        // Markers of the block that holds the position, found by looking back over its text: at 9,
        // the end of "b", the run is still {3, 4}.
        std::vector<uint64_t> at;
        // Markers that begin exactly at the position: 1 gives {3, 4}, while 5, inside the heading
        // marker, gives none.
        std::vector<uint64_t> from;
    };
    // At 11 the empty text closes the run of 6 and stands before the run of 8, so `at` is {6} and
    // `from` is {8}. A run that skipped empty texts would put both markers on one side.
    const Case cases[] = {
        {0, {}, {}},      {1, {}, {3, 4}}, {5, {}, {}},   {8, {3, 4}, {}},
        {9, {3, 4}, {6}}, {11, {6}, {8}},  {13, {8}, {}}, {14, {8}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(numbers(marker_run_at(shown, c.position)), c.at);
        EXPECT_EQ(numbers(marker_run_from(shown, c.position)), c.from);
    }
}

// A block with both a heading and an item marker reports its heading level and no list.
TEST(SessionBlockKinds, TheKindOfTheCaretsBlock) {
    struct Case {
        const char* name;
        Document doc;
        CaretPosition caret;
        std::optional<uint8_t> heading;
        std::optional<MarkerKind> list;
        // Projected position of the first letter after the block's markers: 5 after one heading
        // marker, 7 after a heading and an item marker (5 + 2), 0 for a first block with none.
        uint64_t text_start;
    };
    // In the last case the caret stands in the take not in use, and the expected start is 6: 2 for
    // "ab", 2 for the paragraph marker and 2 for that take's item marker. The answer is therefore
    // about the take that holds the caret.
    const Case cases[] = {
        {"a heading",
         document(seq(1, {section(2, 2), text(3, "T")})),
         {id(3), 1},
         2,
         std::nullopt,
         5},
        {"a list item",
         document(seq(1, {item(2, true, 3), text(3, "i")})),
         {id(3), 0},
         std::nullopt,
         MarkerKind::item(true, 3),
         2},
        {"a heading with an item marker",
         document(seq(1, {section(2, 1), item(3, false, 1), text(4, "x")})),
         {id(4), 0},
         1,
         std::nullopt,
         7},
        {"a paragraph",
         document(seq(1, {para(2), text(3, "p")})),
         {id(3), 1},
         std::nullopt,
         std::nullopt,
         2},
        {"the first block, with no marker",
         document(seq(1, {text(2, "f")})),
         {id(2), 1},
         std::nullopt,
         std::nullopt,
         0},
        {"a take not in use",
         document(seq(1, {text(2, "ab"), para(3),
                          alt(4, {text(5, "a"), seq(6, {item(7, false, 2), text(8, "b")})})})),
         {id(8), 1},
         std::nullopt,
         MarkerKind::item(false, 2),
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(c.doc);
        session.set_cursor(c.caret.node, c.caret.offset);
        EXPECT_EQ(session.heading_level_at_caret(), c.heading);
        EXPECT_EQ(session.list_at_caret(), c.list);
        EXPECT_EQ(session.block_text_start(), c.text_start);
    }
}

// Ranges are half-open, so one that ends at 2 or begins at 4 meets the choice point at [2, 4)
// without touching it. An empty range overlaps nothing, even at 2.
TEST(SessionBlockKinds, ARangeTouchesAChoicePointWhenShownTextInsideOneOverlapsIt) {
    // "ab" [0,2), a choice point showing "xy" [2,4), "cd" [4,6).
    const Session session = Session::from_document(
        document(seq(1, {text(2, "ab"), alt(3, {text(4, "xy"), text(5, "q")}), text(6, "cd")})));
    struct Case {
        uint64_t start;
        uint64_t end;
        bool touches;
    };
    const Case cases[] = {{0, 2, false}, {1, 3, true}, {3, 5, true}, {4, 6, false}, {2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        EXPECT_EQ(session.range_touches_alt(c.start, c.end), c.touches);
    }
}

// No marker becomes one, two become one, and one is replaced; the text behind them is left as it
// was.
TEST(SessionBlockKinds, SettingAKindLeavesTheBlockOneMarker) {
    struct Case {
        const char* name;
        Document before;
        CaretPosition caret;
        MarkerKind kind;
        const char* after;
    };
    const Case cases[] = {
        {"the first block gets one at the start",
         document(seq(1, {text(2, "ab")})),
         {id(2), 1},
         MarkerKind::section(2),
         R"(seq[ section2 "ab" ])"},
        {"a heading and a paragraph marker become one item",
         document(seq(1, {text(2, "x"), section(3, 1), para(4), text(5, "ab")})),
         {id(5), 1},
         MarkerKind::item(false, 1),
         R"(seq[ "x" item1 "ab" ])"},
        {"a list item becomes a paragraph",
         document(seq(1, {text(2, "x"), item(3, true, 4), text(4, "ab")})),
         {id(4), 0},
         MarkerKind::para(),
         R"(seq[ "x" para "ab" ])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(c.before);
        session.set_cursor(c.caret.node, c.caret.offset);
        // The step kind is the caller's to name and is recorded as given: Heading is passed for
        // the item and paragraph cases too.
        ASSERT_TRUE(session.set_block_kind(c.kind, K::Heading));
        EXPECT_EQ(shape(session.document()), c.after);
        // The caret is a node and an offset, not a projected position, so it stays equal though
        // the markers in front change width. In the second case the text's start moves from 8 to
        // 3, and {5, 1} still names the same place.
        EXPECT_EQ(session.caret(), c.caret);
        EXPECT_EQ(step_kinds(session), std::vector<StepKind>{K::Heading});
        expect_caches_in_step(session);
        ASSERT_TRUE(session.undo());
        // A single undo brings back the old markers, both of them in the second case, so taking
        // out and putting in were one step.
        EXPECT_EQ(shape(session.document()), shape(c.before));
    }
}

// Both refusals come before a step is opened, so nothing is left to undo. The first caret is in a
// paragraph with a marker of its own, but that marker is inside a take, and its kind can't be set
// there.
TEST(SessionBlockKinds, SettingAKindIsRefusedInsideAChoicePointOrWithoutACaret) {
    Session inside = Session::from_document(document(seq(
        1, {text(2, "x"), alt(3, {seq(4, {para(5), text(6, "y")}), text(7, "q")}), text(8, "z")})));
    inside.set_cursor(id(6), 0);
    const auto refused = inside.set_block_kind(MarkerKind::section(1), K::Heading);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "A paragraph break goes outside a variant, not inside an alternative");
    EXPECT_TRUE(inside.pending_steps().empty());

    // A lone paragraph marker gives no text for a caret to stand in, so the session starts without
    // one.
    Session no_caret = Session::from_document(document(seq(1, {para(2)})));
    const auto none = no_caret.set_block_kind(MarkerKind::section(1), K::Heading);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "No cursor to edit at");
    EXPECT_TRUE(no_caret.pending_steps().empty());
}

// The whole string has to match: a hyphen or a star and a space, or one or more digits, a full
// stop and a space. A leading space, a missing last space or a space before the stop gives None.
TEST(SessionBlockKinds, ListPrefixes) {
    struct Case {
        std::u32string_view chars;
        ListKind kind;
    };
    const Case cases[] = {
        {U"- ", ListKind::Unordered}, {U"* ", ListKind::Unordered},  {U"1. ", ListKind::Ordered},
        {U"0. ", ListKind::Ordered},  {U"123. ", ListKind::Ordered}, {U"1) ", ListKind::None},
        {U"a. ", ListKind::None},     {U"-", ListKind::None},        {U"", ListKind::None},
        {U" - ", ListKind::None},     {U"+ ", ListKind::None},       {U". ", ListKind::None},
        {U"1.", ListKind::None},      {U"1 . ", ListKind::None},     {U"--", ListKind::None},
    };
    for (const Case& c : cases) {
        // The trace shows the length of the prefix, not its letters, so cases can share a trace:
        // "1. " and "0. " both show 3.
        SCOPED_TRACE(testing::PrintToString(std::u32string(c.chars).size()));
        EXPECT_EQ(list_prefix(c.chars), c.kind);
    }
}

// A list prefix works in a paragraph or in a first block without a marker, and stays as text in a
// heading or an item. Hashes also turn an item into a heading.
TEST(SessionBlockKinds, PrefixesTypedAtABlocksStartBecomeItsKind) {
    struct Case {
        const char* name;
        Document before;
        CaretPosition caret;
        const char* keys;
        const char* after;
    };
    const Document empty_paragraph = document(seq(1, {text(2, "x"), para(3), text(4, "")}));
    const Case cases[] = {
        {"a bullet", empty_paragraph, {id(4), 0}, "- ", R"(seq[ "x" item1 "" ])"},
        {"a star", empty_paragraph, {id(4), 0}, "* ", R"(seq[ "x" item1 "" ])"},
        {"a number", empty_paragraph, {id(4), 0}, "1. ", R"(seq[ "x" item1o "" ])"},
        {"a long number", empty_paragraph, {id(4), 0}, "2024. ", R"(seq[ "x" item1o "" ])"},
        {"a parenthesis", empty_paragraph, {id(4), 0}, "1) ", R"(seq[ "x" para "1) " ])"},
        {"a letter", empty_paragraph, {id(4), 0}, "a. ", R"(seq[ "x" para "a. " ])"},
        {"three hyphens make a dash first",
         empty_paragraph,
         {id(4), 0},
         "--- ",
         "seq[ \"x\" para \"\u2014- \" ]"},
        {"a hyphen typed in an earlier step",
         document(seq(1, {para(3), text(4, "-")})),
         {id(4), 1},
         " ",
         R"(seq[ para "- " ])"},
        {"after a line break",
         document(seq(1, {text(2, "x"), line_break(3), text(4, "")})),
         {id(4), 0},
         "- ",
         R"(seq[ "x" break "- " ])"},
        {"in a heading",
         document(seq(1, {section(3, 2), text(4, "")})),
         {id(4), 0},
         "- ",
         R"(seq[ section2 "- " ])"},
        {"in a list item",
         document(seq(1, {item(3, false, 1), text(4, "")})),
         {id(4), 0},
         "- ",
         R"(seq[ item1 "- " ])"},
        {"the first block",
         document(seq(1, {text(2, "")})),
         {id(2), 0},
         "- ",
         R"(seq[ item1 "" ])"},
        {"a bullet before text",
         document(seq(1, {para(3), text(4, "ab")})),
         {id(4), 0},
         "- ",
         R"(seq[ item1 "ab" ])"},
        {"three hashes", empty_paragraph, {id(4), 0}, "### ", R"(seq[ "x" section3 "" ])"},
        {"six hashes", empty_paragraph, {id(4), 0}, "###### ", R"(seq[ "x" section6 "" ])"},
        {"seven hashes", empty_paragraph, {id(4), 0}, "####### ", R"(seq[ "x" para "####### " ])"},
        {"a hash in the middle of a line",
         document(seq(1, {text(2, "ab")})),
         {id(2), 2},
         "# ",
         R"(seq[ "ab# " ])"},
        {"a list item becomes a heading",
         document(seq(1, {item(3, true, 2), text(4, "")})),
         {id(4), 0},
         "## ",
         R"(seq[ section2 "" ])"},
        {"inside a take",
         document(seq(1, {text(2, "x"), alt(3, {seq(4, {para(5), text(6, "")}), text(7, "q")})})),
         {id(6), 0},
         "## ",
         R"(seq[ "x" alt{seq[ para "## " ] "q"} ])"},
        {"a bullet inside a take",
         document(seq(1, {text(2, "x"), alt(3, {seq(4, {para(5), text(6, "")}), text(7, "q")})})),
         {id(6), 0},
         "- ",
         R"(seq[ "x" alt{seq[ para "- " ] "q"} ])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(c.before);
        session.set_cursor(c.caret.node, c.caret.offset);
        type_keys_as_view(session, c.keys);
        // Inside a take the prefix simply stays as typed: the block's kind can't be set there, and
        // the letters are kept.
        EXPECT_EQ(shape(session.document()), c.after);
        expect_caches_in_step(session);
    }
}

TEST(SessionBlockKinds, TypingAListAndAHeadingStepByStep) {
    Session session = Session::new_document();
    type_keys_as_view(session, "abc");
    ASSERT_TRUE(session.paragraph_break());
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" para "" ])");
    // 3 letters and 2 for the paragraph marker.
    EXPECT_EQ(caret_position(session), 5u);

    type_keys_as_view(session, "- ");
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" item1 "" ])");
    // Still 5 although two keys were typed: the prefix is gone again, and the item marker is as
    // wide as the paragraph marker it replaced.
    EXPECT_EQ(caret_position(session), 5u);
    // The typed prefix and its conversion are two steps, so one undo after the conversion gives
    // back the literal "- ".
    EXPECT_EQ(step_kinds(session),
              (std::vector<StepKind>{K::Typing, K::Paragraph, K::Typing, K::Item}));
    EXPECT_FALSE(session.last_kind());
    expect_caches_in_step(session);

    type_keys_as_view(session, "## ");
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" section2 "" ])");
    // The heading marker is 5 wide where the item marker was 2, so the caret goes from 5 to 8.
    EXPECT_EQ(caret_position(session), 8u);
    EXPECT_EQ(step_kinds(session), (std::vector<StepKind>{K::Typing, K::Paragraph, K::Typing,
                                                          K::Item, K::Typing, K::Heading}));
    expect_caches_in_step(session);

    type_keys_as_view(session, "T");
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" section2 "T" ])");

    // Each undo takes back one step whole.
    const char* before[] = {
        R"(seq[ "abc" section2 "" ])",
        R"(seq[ "abc" item1 "## " ])",
        R"(seq[ "abc" item1 "" ])",
        R"(seq[ "abc" para "- " ])",
        R"(seq[ "abc" para "" ])",
        R"(seq[ "abc" ])",
        R"(seq[ "" ])",
    };
    // Seven steps were made, so seven undos lead down to the empty text of a new document. The
    // second one lands on `item1 "## "`: taking back the heading returns the item marker and the
    // typed hashes together.
    for (const char* shape_before : before) {
        ASSERT_TRUE(session.undo());
        EXPECT_EQ(shape(session.document()), shape_before);
    }
}

// Backspace at an item's start has two stages: the item marker first becomes a paragraph marker,
// and the next Backspace removes that one.
TEST(SessionBlockKinds, BackspaceAtAnItemsStartUnlistsItThenJoins) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "abc"), item(3, false, 1), text(4, "x")})));
    session.set_cursor(id(4), 0);
    ASSERT_TRUE(session.delete_backward(1));
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" para "x" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(4), 0}));
    ASSERT_TRUE(session.delete_backward(1));
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" "x" ])");
    // {2, 3} and {4, 0} are both position 3 once the marker is gone, so this pins down the node:
    // the caret goes to the end of the text before. The two texts stay separate nodes.
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 3}));
    EXPECT_EQ(step_kinds(session), (std::vector<StepKind>{K::Item, K::Join}));
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" para "x" ])");
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" item1 "x" ])");
}

// The first Enter continues the list, as "a" is not empty. On the empty item that follows, Enter
// takes off a level instead of adding a block: depth 2, depth 1, then a plain paragraph, from
// which Enter adds blocks again.
TEST(SessionBlockKinds, EnterOnAnEmptyItemLeavesTheListLevelByLevel) {
    Session session = Session::from_document(document(seq(1, {item(2, true, 2), text(3, "a")})));
    session.set_cursor(id(3), 1);
    const char* after[] = {
        R"(seq[ item2o "a" item2o "" ])",
        R"(seq[ item2o "a" item1o "" ])",
        R"(seq[ item2o "a" para "" ])",
        R"(seq[ item2o "a" para "" para "" ])",
    };
    for (const char* expected : after) {
        ASSERT_TRUE(session.paragraph_break());
        EXPECT_EQ(shape(session.document()), expected);
        // The caret stays in the last, empty text, so its position equals the length of the
        // projection.
        EXPECT_EQ(caret_position(session), session.projection()->len);
    }
    EXPECT_EQ(step_kinds(session),
              (std::vector<StepKind>{K::Paragraph, K::Item, K::Item, K::Paragraph}));
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    ASSERT_TRUE(session.undo());
    // Two of the four steps are taken back, which leaves the state after the second Enter.
    EXPECT_EQ(shape(session.document()), R"(seq[ item2o "a" item1o "" ])");
}

TEST(SessionBlockKinds, ApplyingAKindDeletesTheRangeAsOneStep) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "x"), para(3), text(4, "ab")})));
    session.set_cursor(id(4), 2);
    // "x" is at [0, 1), the marker at [1, 3) and "ab" at [3, 5), so 3..4 is the letter "a".
    const auto applied = session.apply_block_kind(3, 4, MarkerKind::section(4), K::Heading);
    ASSERT_TRUE(applied);
    EXPECT_TRUE(*applied);
    EXPECT_EQ(shape(session.document()), R"(seq[ "x" section4 "b" ])");
    // The caret was behind "ab" and lands at the start of the deleted range. Moving it along with
    // its letter would have given offset 1.
    EXPECT_EQ(session.caret(), (CaretPosition{id(4), 0}));
    EXPECT_EQ(step_kinds(session), std::vector<StepKind>{K::Heading});
    EXPECT_FALSE(session.last_kind());
    expect_caches_in_step(session);
    // One undo returns the letter and the paragraph marker together.
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "x" para "ab" ])");
}

}  // namespace
}  // namespace penloft::core
