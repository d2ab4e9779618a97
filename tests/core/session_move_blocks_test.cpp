/*
 * Checks moving whole blocks, and raw runs of nodes, inside a session. A block is named by a node
 * in it; the extent says how much goes along, the place names the block to land before, and the
 * depth re-indents list items. A real move must be one step that one undo reverses, while a
 * refused or pointless move must leave the document, revision and steps alone. Results are
 * compared by shape or whole document, and refusals by their exact message.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Three sections of a heading and a paragraph each.
Document sections() {
    // A marker opens the block of the text after it, so section 2 belongs to "A" and para 4 to
    // "a1". The last section holds only its heading "C".
    return document(seq(1, {section(2, 1), text(3, "A"), para(4), text(5, "a1"), section(6, 1),
                            text(7, "B"), para(8), text(9, "b1"), section(10, 1), text(11, "C")}));
}
// The first block has no marker in front of it, so a move into or out of first place has to
// rearrange markers as well as texts.
Document plain() {
    return document(seq(1, {text(2, "a"), para(3), text(4, "b"), para(5), text(6, "c")}));
}
// The section marker stands before "c" alone, which lets a heading be moved in front of a block
// that has no marker yet.
Document heading_last() {
    return document(seq(1, {text(2, "a"), para(3), text(4, "b"), section(5, 1), text(6, "c")}));
}
// An item of depth 3 with a sub-item of depth 4, between two paragraphs.
Document nested_items() {
    return document(seq(1, {text(2, "intro"), item(3, false, 3), text(4, "x"), item(5, false, 4),
                            text(6, "y"), para(7), text(8, "end")}));
}

// Turns a test number into a node id and keeps none as none, which the move calls take as "to the
// end".
std::optional<Ulid> maybe(std::optional<uint64_t> n) {
    return n ? std::optional(id(*n)) : std::nullopt;
}

// The arguments of one move_blocks call, with plain numbers for ids. The place may be a text or a
// marker of the block to land before, and none means the end. A depth of none keeps the depths as
// they are.
struct Move {
    uint64_t block;
    ExtentKind extent;
    std::optional<uint64_t> place;
    std::optional<uint8_t> depth;
};

TEST(SessionMoveBlocks, AMoveIsOneStepThatOneUndoTakesBack) {
    struct Case {
        const char* name;
        Document doc;
        Move move;
        const char* after;
        CaretPosition caret;
    };
    // Depth applies to the named item and its sub-items shift by the same amount: items at 3 and 4
    // moved with depth 1 end at 1 and 2. When "c" goes to the start it takes its section marker
    // along, and "a", no longer first, gains a para. Moving a heading as a Block leaves its
    // paragraph behind, so "b1" then follows "a1".
    const Case cases[] = {
        {"a heading with its section past the next section",
         sections(),
         {3, ExtentKind::Section, 10, std::nullopt},
         R"(seq[ section1 "B" para "b1" section1 "A" para "a1" section1 "C" ])",
         {id(3), 0}},
        {"a heading alone to the end",
         sections(),
         {7, ExtentKind::Block, std::nullopt, std::nullopt},
         R"(seq[ section1 "A" para "a1" para "b1" section1 "C" section1 "B" ])",
         {id(7), 0}},
        {"a middle block to the end",
         plain(),
         {4, ExtentKind::Block, std::nullopt, std::nullopt},
         R"(seq[ "a" para "c" para "b" ])",
         {id(4), 0}},
        {"the first block to the end",
         plain(),
         {2, ExtentKind::Block, std::nullopt, std::nullopt},
         R"(seq[ "b" para "c" para "a" ])",
         {id(2), 0}},
        {"a heading to the start",
         heading_last(),
         {6, ExtentKind::Block, 2, std::nullopt},
         R"(seq[ section1 "c" para "a" para "b" ])",
         {id(6), 0}},
        {"an item with its sub-item, shallower",
         nested_items(),
         {4, ExtentKind::Item, std::nullopt, 1},
         R"(seq[ "intro" para "end" item1 "x" item2 "y" ])",
         {id(4), 0}},
        {"a sub-item with the rest of its list, depth kept",
         nested_items(),
         {6, ExtentKind::List, std::nullopt, std::nullopt},
         R"(seq[ "intro" item3 "x" para "end" item4 "y" ])",
         {id(6), 0}},
        {"re-indented in place",
         nested_items(),
         {4, ExtentKind::Item, 7, 2},
         R"(seq[ "intro" item2 "x" item3 "y" para "end" ])",
         {id(4), 0}},
        {"an item takes the numbering of the list it joins",
         document(seq(1, {item(2, true, 1), text(3, "a"), item(4, false, 1), text(5, "b"), para(6),
                          text(7, "c")})),
         {5, ExtentKind::Item, 2, std::nullopt},
         R"(seq[ item1o "b" item1o "a" para "c" ])",
         {id(5), 0}},
    };
    for (const Case& c : cases) {
        Session session = Session::from_document(c.doc);
        const std::string before = shape(session.document());
        // Sets a selection first, so that the checks below can tell that the move dropped it.
        session.move_caret(std::nullopt, 0, 2, true);
        const auto moved =
            session.move_blocks(id(c.move.block), c.move.extent, maybe(c.move.place), c.move.depth);
        ASSERT_TRUE(moved) << c.name << ": " << moved.error().message();
        EXPECT_EQ(shape(session.document()), c.after) << c.name;
        // The caret ends at the start of the moved block's text, wherever it was before.
        EXPECT_EQ(session.caret(), c.caret) << c.name;
        EXPECT_FALSE(session.selection()) << c.name;
        EXPECT_FALSE(session.alt_context()) << c.name;
        // Markers may change along with the moved nodes, but all of it has to fit in one step for
        // the single undo below to restore the shape.
        ASSERT_EQ(session.pending_steps().size(), 1u) << c.name;
        EXPECT_EQ(session.pending_steps()[0].kind, StepKind::Moved) << c.name;
        EXPECT_FALSE(session.last_kind()) << c.name;
        ASSERT_TRUE(session.undo()) << c.name;
        EXPECT_EQ(shape(session.document()), before) << c.name;
    }
}

// Covers two outcomes that must look alike from outside: a move to where the block already stands
// succeeds, a move that cannot be done fails, and neither leaves a trace.
TEST(SessionMoveBlocks, NothingToMoveOrRefusedLeavesNoStep) {
    struct Case {
        const char* name;
        Document doc;
        Move move;
        std::string error;  // empty: success with nothing changed
    };
    // Landing before block 6 is where block 4 already is, so nothing happens. Depth is checked for
    // the whole extent: item "x" going from 3 to 9 would push its sub-item from 4 to 10, past the
    // limit of 9. In the last two cases the marker that ends the block, para 8, lies inside a take
    // or a nested sequence, so the block cannot be cut out as plain siblings.
    const Case cases[] = {
        {"before itself", plain(), {4, ExtentKind::Block, 4, std::nullopt}, ""},
        {"before its own marker", plain(), {4, ExtentKind::Block, 3, std::nullopt}, ""},
        {"before the block right after", plain(), {4, ExtentKind::Block, 6, std::nullopt}, ""},
        {"the last block to the end",
         plain(),
         {6, ExtentKind::Block, std::nullopt, std::nullopt},
         ""},
        {"an item in place, depths kept",
         nested_items(),
         {4, ExtentKind::Item, 8, std::nullopt},
         ""},
        {"into its own section",
         sections(),
         {3, ExtentKind::Section, 5, std::nullopt},
         "the destination is a boundary inside the block being moved"},
        {"between an item and its sub-item",
         nested_items(),
         {4, ExtentKind::Item, 6, std::nullopt},
         "the destination is a boundary inside the block being moved"},
        {"deeper than level 9",
         nested_items(),
         {4, ExtentKind::Item, std::nullopt, 9},
         "the move would put an item deeper than level 9"},
        {"an item move of a paragraph",
         plain(),
         {4, ExtentKind::Item, std::nullopt, std::nullopt},
         "the block that holds node " + id(4).to_string() + " is not a list item"},
        {"a list move of a heading",
         sections(),
         {3, ExtentKind::List, 10, std::nullopt},
         "the block that holds node " + id(3).to_string() + " is not a list item"},
        {"an unknown block",
         plain(),
         {99, ExtentKind::Block, std::nullopt, std::nullopt},
         "no block of this penloft holds node " + id(99).to_string()},
        {"an unknown place",
         plain(),
         {2, ExtentKind::Block, 98, std::nullopt},
         "no block of this penloft holds node " + id(98).to_string()},
        {"a block whose take hides a marker",
         document(seq(1, {text(2, "a"), para(3), alt(5, {seq(6, {text(7, "b"), para(8)})})}),
                  {{5, 6}}),
         {7, ExtentKind::Block, 2, std::nullopt},
         "the block shares take " + id(5).to_string() + " with its neighbour"},
        {"a block whose nested sequence hides a marker",
         document(seq(1, {text(2, "a"), para(3), text(4, "b"), seq(6, {text(7, "c"), para(8)})})),
         {4, ExtentKind::Block, 2, std::nullopt},
         "marker " + id(8).to_string() + " is not a child of the sequence its block belongs to"},
    };
    for (const Case& c : cases) {
        Session session = Session::from_document(c.doc);
        // A full copy, so the comparison below is between whole documents and not just their
        // shapes.
        const Document before = session.document();
        session.move_caret(std::nullopt, 0, 1, true);
        const auto moved =
            session.move_blocks(id(c.move.block), c.move.extent, maybe(c.move.place), c.move.depth);
        if (c.error.empty()) {
            // The message after the check is evaluated only on failure, so error() is not asked of
            // a successful result.
            EXPECT_TRUE(moved) << c.name << ": " << moved.error().message();
        } else {
            ASSERT_FALSE(moved) << c.name;
            EXPECT_EQ(moved.error().message(), c.error) << c.name;
        }
        EXPECT_EQ(session.document(), before) << c.name;
        EXPECT_EQ(session.revision(), 0u) << c.name;
        EXPECT_TRUE(session.pending_steps().empty()) << c.name;
        // Unlike a real move, these cases keep the selection that was set beforehand.
        EXPECT_EQ(session.selection(), (Selection{0, 1})) << c.name;
    }
}

// move_run shifts exactly the nodes from first to last and does not tidy markers: "a" and para 3
// land at the end as they are, leaving "c" directly followed by "a" and a para closing the
// document.
TEST(SessionMoveBlocks, ARunMovedOnItsOwnIsAStep) {
    Session session = Session::from_document(plain());
    session.set_cursor(id(2), 1);
    ASSERT_TRUE(session.move_run(id(2), id(3), std::nullopt));
    EXPECT_EQ(shape(session.document()), R"(seq[ "b" para "c" "a" para ])");
    // The caret is tied to the node and its offset, so it travels with the run, whereas
    // move_blocks puts it at the start of the block.
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 1}));
    ASSERT_EQ(session.pending_steps().size(), 1u);
    EXPECT_EQ(session.pending_steps()[0].kind, StepKind::Moved);
    // Already there: nothing recorded.
    ASSERT_TRUE(session.move_run(id(2), id(3), std::nullopt));
    // A run whose destination is its own first node is already in place, so it succeeds without a
    // second step.
    ASSERT_TRUE(session.move_run(id(4), id(4), id(4)));
    EXPECT_EQ(session.pending_steps().size(), 1u);
    EXPECT_EQ(session.revision(), 1u);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), shape(plain()));
}

// The session hands back the error for a bad run unchanged, with no step recorded.
TEST(SessionMoveBlocks, RunRefusalsPassThrough) {
    const Document doc =
        document(seq(1, {text(2, "a"), para(3), seq(4, {text(5, "b")}), text(6, "c")}));
    const auto s = [](uint64_t n) { return id(n).to_string(); };
    struct Case {
        uint64_t first;
        uint64_t last;
        std::optional<uint64_t> destination;
        std::string error;
    };
    // First and last must be in document order and children of the same sequence: 5 sits inside
    // sequence 4, so it cannot end a run that starts at 2. The destination may not fall within the
    // run, as 3 does between 2 and 4.
    const Case cases[] = {
        {2, 77, std::nullopt, "Node not found: " + s(77)},
        {3, 2, std::nullopt, "Node " + s(2) + " comes before node " + s(3)},
        {2, 4, 3, "Node " + s(3) + " is inside the run being moved"},
        {2, 5, std::nullopt,
         "Nodes " + s(2) + " and " + s(5) + " are not children of one sequence"},
    };
    for (const Case& c : cases) {
        Session session = Session::from_document(doc);
        const Document before = session.document();
        const auto moved = session.move_run(id(c.first), id(c.last), maybe(c.destination));
        ASSERT_FALSE(moved) << c.error;
        EXPECT_EQ(moved.error().message(), c.error);
        EXPECT_TRUE(session.pending_steps().empty());
        EXPECT_EQ(session.document(), before);
    }
}

}  // namespace
}  // namespace penloft::core
