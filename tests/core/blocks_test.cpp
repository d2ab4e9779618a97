/*
 * Checks how the flat children of a sequence are cut into blocks and how moving a block is
 * planned. A run of marker nodes opens a block and the content up to the next run fills it;
 * extents of a block, item, list or section are built on those blocks, and move plans on the
 * extents. A plan names nodes by id and changes nothing itself, so carry_out applies it to a
 * document and returns the order of the children for comparison. Trees come from the doc_builders
 * helpers, whose first argument is the node's number.
 */
#include "penloft/core/model/blocks.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "penloft/core/ops/move_run.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using test::alt;
using test::child_numbers;
using test::id;
using test::item;
using test::line_break;
using test::para;
using test::section;
using test::seq;
using test::text;

// Lets the case tables write plain numbers; an empty destination stays empty and means the end of
// the sequence.
std::optional<Ulid> maybe_id(std::optional<uint64_t> n) {
    return n ? std::optional(id(*n)) : std::nullopt;
}

// Each expected block gives its marker run and its content as half-open ranges of child positions,
// not node numbers. In the first sequence section 5 is child 3, so its block has the run 3 to 4
// and the content 4 to 5. Text before the first marker is a block without a run.
TEST(Blocks, CutsASequenceAtItsMarkerRuns) {
    Block plain{std::nullopt, {0, 1}, false, 0, ListKind::None, 0, false, false};
    Block para_run{ChildRange{1, 2}, {2, 3}, false, 0, ListKind::None, 0, false, false};
    Block heading2{ChildRange{3, 4}, {4, 5}, true, 2, ListKind::None, 0, false, true};
    Block para_run2{ChildRange{5, 6}, {6, 7}, false, 0, ListKind::None, 0, false, false};
    Block heading1{ChildRange{7, 8}, {8, 9}, true, 1, ListKind::None, 0, false, true};
    const DocNode five = seq(1, {text(2, "a"), para(3), text(4, "b"), section(5, 2), text(6, "c"),
                                 para(7), text(8, "d"), section(9, 1), text(10, "e")});
    EXPECT_EQ(sequence_blocks(five),
              (std::vector<Block>{plain, para_run, heading2, para_run2, heading1}));

    Block leading_run{ChildRange{0, 1}, {1, 2}, false, 0, ListKind::None, 0, false, false};
    EXPECT_EQ(sequence_blocks(seq(1, {para(3), text(2, "x")})), (std::vector<Block>{leading_run}));
    // A run at the end still makes a block, with the empty content range 2 to 2.
    Block trailing_run{ChildRange{1, 2}, {2, 2}, false, 0, ListKind::None, 0, false, false};
    EXPECT_EQ(sequence_blocks(seq(1, {text(2, "x"), para(3)})),
              (std::vector<Block>{plain, trailing_run}));
    // An empty sequence has no blocks, while a node that is no sequence has no answer at all.
    EXPECT_EQ(sequence_blocks(seq(1, {})), (std::vector<Block>{}));
    EXPECT_EQ(sequence_blocks(text(1, "x")), std::nullopt);

    // One run of a break, an ordered item and a section of level 3 and 2.
    Block mixed{ChildRange{0, 4}, {4, 5}, true, 2, ListKind::None, 0, false, true};
    // All four markers form one run and so one block. The heading wins over the item, whose list
    // kind and depth are dropped, and the level is 2, that of the last section, not the 3 of the
    // first.
    EXPECT_EQ(sequence_blocks(seq(1, {line_break(2), item(3, true, 4), section(4, 3), section(5, 2),
                                      text(6, "x")})),
              (std::vector<Block>{mixed}));
    // With several items in a run the first one settles kind and depth, here ordered and 4. The
    // break in the last case sets a flag of its own because it is the whole run.
    Block items{ChildRange{0, 2}, {2, 3}, false, 0, ListKind::Ordered, 4, false, true};
    Block one_break{ChildRange{3, 4}, {4, 5}, false, 0, ListKind::None, 0, true, false};
    EXPECT_EQ(sequence_blocks(seq(1, {item(3, true, 4), item(4, false, 1), text(6, "x"),
                                      line_break(7), text(8, "y")})),
              (std::vector<Block>{items, one_break}));
}

// An expected extent is the first and last block, both included, then the half-open range of
// children with the markers. From node 6 the level 2 section covers blocks 2 and 3, children 3 to
// 7, and stops at the level 1 heading in block 4. Asking for a section or an item on a plain block
// gives that block alone.
TEST(Blocks, ExtentsByKind) {
    const DocNode headings =
        seq(1, {text(2, "a"), para(3), text(4, "b"), section(5, 2), text(6, "c"), para(7),
                text(8, "d"), section(9, 1), text(10, "e")});
    // a 3: unordered 1, b 5: unordered 1, c 7: ordered 1, then a break continuation, d 11:
    // unordered 2, para.
    const DocNode list = seq(20, {item(3, false, 1), text(4, "a"), item(5, false, 1), text(6, "b"),
                                  item(7, true, 1), text(8, "c"), line_break(9), text(10, "c2"),
                                  item(11, false, 2), text(12, "d"), para(13), text(14, "e")});
    struct Case {
        const char* name;
        const DocNode* seq;
        uint64_t node;
        ExtentKind kind;
        BlockExtent expected;
    };
    for (const Case& c : {
             Case{"section stops at a higher heading",
                  &headings,
                  6,
                  ExtentKind::Section,
                  {2, 3, {3, 7}}},
             Case{"section from its marker", &headings, 5, ExtentKind::Section, {2, 3, {3, 7}}},
             Case{"section of a plain block", &headings, 4, ExtentKind::Section, {1, 1, {1, 3}}},
             Case{"last section runs to the end",
                  &headings,
                  10,
                  ExtentKind::Section,
                  {4, 4, {7, 9}}},
             Case{"block", &headings, 6, ExtentKind::Block, {2, 2, {3, 5}}},
             Case{"item alone", &list, 4, ExtentKind::Item, {0, 0, {0, 2}}},
             Case{"list of alike items", &list, 4, ExtentKind::List, {0, 1, {0, 4}}},
             Case{"item with continuation and deeper item",
                  &list,
                  8,
                  ExtentKind::Item,
                  {2, 4, {4, 10}}},
             Case{"item kind on a plain block", &list, 14, ExtentKind::Item, {5, 5, {10, 12}}},
         }) {
        EXPECT_EQ(extent_in_sequence(*c.seq, id(c.node), c.kind), c.expected) << c.name;
    }
}

TEST(Blocks, ExtentsRefuseMarkersHiddenInsideChildren) {
    // Para 8 would cut a block, but it sits inside choice point 5, so the block around node 7 has
    // no clean end among the top-level children. The error names the choice point.
    const DocNode in_take =
        seq(1, {text(2, "a"), para(3), alt(5, {text(9, "x"), seq(6, {text(7, "b"), para(8)})})});
    EXPECT_EQ(extent_in_sequence(in_take, id(7), ExtentKind::Block).error(),
              MoveError::SharesTake{id(5)});
    // Here the hidden marker is in a nested sequence with no choice point around it, so the error
    // names the marker itself.
    const DocNode in_seq = seq(1, {text(2, "a"), seq(6, {text(7, "b"), para(8)})});
    EXPECT_EQ(extent_in_sequence(in_seq, id(2), ExtentKind::Block).error(),
              MoveError::MarkerOutsideSequence{id(8)});
    // An unknown node is reported as such even though this sequence also holds a hidden marker.
    EXPECT_EQ(extent_in_sequence(in_seq, id(99), ExtentKind::Block).error(),
              MoveError::NoBlock{id(99)});
    EXPECT_EQ(extent_in_sequence(text(2, "a"), id(2), ExtentKind::Block).error(),
              MoveError::NoBlock{id(2)});
    // Of the nested choice points the outermost, 1, is reported with the marker, not 3.
    EXPECT_EQ(first_marker_in(alt(1, {text(2, "x"), alt(3, {seq(4, {para(5)})})})),
              (MarkerInside{id(5), id(1)}));
    EXPECT_EQ(first_marker_in(text(2, "x")), std::nullopt);
}

// The answer is the first top-level child of the block's content. Marker 3 leads to 4, and so does
// 5 inside the choice point, since 5 is no child of the sequence itself. Marker 6 has no content
// behind it and gives nothing.
TEST(Blocks, BlockStartNode) {
    const DocNode s = seq(1, {text(2, "a"), para(3), alt(4, {text(5, "b")}), para(6)});
    EXPECT_EQ(block_start_node(s, id(2)), id(2));
    EXPECT_EQ(block_start_node(s, id(3)), id(4));
    EXPECT_EQ(block_start_node(s, id(5)), id(4));
    EXPECT_EQ(block_start_node(s, id(6)), std::nullopt);
    EXPECT_EQ(block_start_node(s, id(99)), std::nullopt);
    EXPECT_EQ(block_start_node(text(2, "a"), id(2)), std::nullopt);
}

// Carries a plan out on a document the way the session does, with 100 as the new para's number.
std::vector<uint64_t> carry_out(Document doc, const BlockMovePlan& plan) {
    // Moves the children from first to last in front of destination, or to the end without one. A
    // failed move is reported and leaves the document as it was.
    const auto step = [&](const Ulid& first, const Ulid& last, std::optional<Ulid> destination) {
        auto moved = ops::move_run(doc, first, last, destination);
        EXPECT_TRUE(moved) << moved.error().message();
        if (moved) doc = std::move(*moved);
    };
    // Must come before the main move, which may start at this run. Moving the first block of 2, 3,
    // 4, 5, 6 to the end first puts 3 before 2, so that 3 to 2 is one stretch to move, and ends at
    // 4, 5, 6, 3, 2.
    if (plan.lead_run) step(plan.lead_run->first, plan.lead_run->last, plan.first_content);
    step(plan.first, plan.last, plan.destination);
    // The block already stands before the destination, so moving its run to the same place puts
    // the run right behind it: 6 and then 5 moved before 2 give 6, 5, 2, 3, 4.
    if (plan.own_run_behind) {
        step(plan.own_run_behind->first, plan.own_run_behind->last, plan.destination);
    }
    // Taken after the moves, because each step replaces the document and would leave an earlier
    // reference dangling.
    auto& children = doc.root.get<SeqNode>()->children;
    if (plan.paragraph_before) {
        const auto at = std::ranges::find_if(
            children, [&](const DocNode& c) { return c.id() == *plan.paragraph_before; });
        children.insert(at, para(100));
    }
    std::erase_if(children, [&](const DocNode& c) {
        return std::ranges::find(plan.remove, c.id()) != plan.remove.end();
    });
    return child_numbers(doc.root);
}

// The result must neither start with a needless separator nor let two blocks run together. When
// the leading run's block goes to the end, para 5 is dropped because b now starts the sequence. A
// heading's marker stays with its own text and cannot be lent out, so the last two cases need the
// new para 100.
TEST(BlockMoves, PlansKeepTheSequenceShaped) {
    using Nodes = std::vector<DocNode>;
    struct Case {
        const char* name;
        Nodes children;
        uint64_t node;
        ExtentKind kind;
        std::optional<uint64_t> destination;
        std::vector<uint64_t> result;
    };
    const Nodes plain = {text(2, "a"), para(3), text(4, "b"), para(5), text(6, "c")};
    const Nodes leading_run = {para(3), text(2, "a"), para(5), text(4, "b")};
    const Nodes heading_first = {section(3, 1), text(2, "a"), para(5), text(4, "b")};
    const Nodes heading_second = {text(2, "a"), section(3, 1), text(4, "b")};
    const Nodes heading_last = {text(2, "a"), para(3), text(4, "b"), section(5, 1), text(6, "c")};
    for (const Case& c : {
             // b starts the sequence and a arrives behind its own separator.
             Case{"first block to the end",
                  plain,
                  2,
                  ExtentKind::Block,
                  std::nullopt,
                  {4, 5, 6, 3, 2}},
             Case{"last block to the start", plain, 6, ExtentKind::Block, 2, {6, 5, 2, 3, 4}},
             Case{"middle block to the end",
                  plain,
                  4,
                  ExtentKind::Block,
                  std::nullopt,
                  {2, 5, 6, 3, 4}},
             Case{"leading run to the end",
                  leading_run,
                  2,
                  ExtentKind::Block,
                  std::nullopt,
                  {4, 3, 2}},
             Case{"to the start before a heading",
                  heading_first,
                  4,
                  ExtentKind::Block,
                  2,
                  {4, 3, 2}},
             Case{"heading first to the end",
                  heading_first,
                  2,
                  ExtentKind::Block,
                  std::nullopt,
                  {4, 3, 2}},
             Case{"no plain run follows",
                  heading_second,
                  2,
                  ExtentKind::Block,
                  std::nullopt,
                  {3, 4, 100, 2}},
             Case{"heading to the start",
                  heading_last,
                  6,
                  ExtentKind::Block,
                  2,
                  {5, 6, 100, 2, 3, 4}},
         }) {
        const Document doc = test::document(seq(1, c.children));
        const auto plan = plan_block_move(doc.root, id(c.node), c.kind, maybe_id(c.destination));
        ASSERT_TRUE(plan) << c.name << ": " << plan.error().message();
        // A plan may succeed and still be empty, when there is nothing to move. The double
        // dereference below needs both levels filled.
        ASSERT_TRUE(plan->has_value()) << c.name;
        EXPECT_EQ(carry_out(doc, **plan), c.result) << c.name;
    }
}

// Checks the plan itself, not its outcome. The block to move is given as 3 to 2, an order that
// exists only once the lead run 3 has been put in front of node 2.
TEST(BlockMoves, FirstBlockToTheEndLeadsWithTheNextRun) {
    const DocNode s = seq(1, {text(2, "a"), para(3), text(4, "b"), para(5), text(6, "c")});
    EXPECT_EQ(plan_block_move(s, id(2), ExtentKind::Block, std::nullopt),
              (BlockMovePlan{MarkerRun{id(3), id(3)},
                             id(3),
                             id(2),
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             id(2),
                             {}}));
}

// Three outcomes are told apart: a plan, an empty success when the block would stay where it is,
// and an error. Block b reaches from marker 3 to node 4, so the destinations 3, 4 and 6 all leave
// it in place. The section from node 6 runs on past the plain para 7, so node 8 is inside it.
TEST(BlockMoves, NothingToDoOrRefused) {
    const DocNode s = seq(1, {text(2, "a"), para(3), text(4, "b"), section(5, 1), text(6, "c"),
                              para(7), text(8, "d"), para(9)});
    struct Case {
        const char* name;
        uint64_t node;
        ExtentKind kind;
        std::optional<uint64_t> destination;
        std::expected<std::optional<BlockMovePlan>, MoveError> expected;
    };
    const std::optional<BlockMovePlan> nothing;
    for (const Case& c : {
             Case{"before itself", 4, ExtentKind::Block, 4, nothing},
             Case{"before its own marker", 4, ExtentKind::Block, 3, nothing},
             Case{"before the next block", 4, ExtentKind::Block, 6, nothing},
             Case{"inside the section", 6, ExtentKind::Section, 8,
                  std::unexpected(MoveError::DestinationInBlock{})},
             Case{"unknown destination", 4, ExtentKind::Block, 99,
                  std::unexpected(MoveError::NoBlock{id(99)})},
             Case{"unknown node", 99, ExtentKind::Block, std::nullopt,
                  std::unexpected(MoveError::NoBlock{id(99)})},
             // The run that ends the sequence has no content to carry.
             Case{"trailing run", 9, ExtentKind::Block, 2,
                  std::unexpected(MoveError::NoBlock{id(9)})},
         }) {
        EXPECT_EQ(plan_block_move(s, id(c.node), c.kind, maybe_id(c.destination)), c.expected)
            << c.name;
    }
}

// Each change names the item's marker, not its text, with the new numbering and depth, and an item
// that keeps both is not listed. Sub-items shift by the same amount: a from 2 to 8 takes b from 3
// to 9, the deepest level, while 9 would push b to 10 and is refused. Depth 0 shifts by -2, and
// each result is raised to at least 1, so both end at 1.
TEST(ItemMoves, ReindentAndTakeTheNumberingAtTheDestination) {
    // a: unordered 2 with sub-item b: unordered 3; then a plain paragraph.
    const DocNode nested = seq(1, {item(3, false, 2), text(4, "a"), item(5, false, 3), text(6, "b"),
                                   para(7), text(8, "c")});
    // a: ordered 1, b: unordered 1.
    const DocNode mixed = seq(1, {item(3, true, 1), text(4, "a"), item(5, false, 1), text(6, "b")});
    struct Case {
        const char* name;
        const DocNode* seq;
        uint64_t node;
        std::optional<uint64_t> destination;
        std::optional<uint8_t> depth;
        std::expected<std::vector<ItemChange>, MoveError> expected;
    };
    for (const Case& c : {
             Case{"deepest level reached", &nested, 4, std::nullopt, 8,
                  std::vector<ItemChange>{{id(3), false, 8}, {id(5), false, 9}}},
             Case{"past the deepest level", &nested, 4, std::nullopt, 9,
                  std::unexpected(MoveError::TooDeep{})},
             Case{"shallower than one", &nested, 4, std::nullopt, 0,
                  std::vector<ItemChange>{{id(3), false, 1}, {id(5), false, 1}}},
             Case{"same place and depth", &nested, 4, std::nullopt, std::nullopt,
                  std::vector<ItemChange>{}},
             Case{"takes the numbering after it", &mixed, 6, 4, std::nullopt,
                  std::vector<ItemChange>{{id(5), true, 1}}},
             Case{"takes the numbering before it", &mixed, 4, std::nullopt, std::nullopt,
                  std::vector<ItemChange>{{id(3), false, 1}}},
             Case{"a shallower neighbour settles no numbering", &mixed, 4, std::nullopt, 2,
                  std::vector<ItemChange>{{id(3), true, 2}}},
             Case{"not an item", &nested, 8, std::nullopt, std::nullopt,
                  std::unexpected(MoveError::NotAListItem{id(8)})},
         }) {
        EXPECT_EQ(
            plan_item_move(*c.seq, id(c.node), ExtentKind::Item, maybe_id(c.destination), c.depth),
            c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace penloft::core
