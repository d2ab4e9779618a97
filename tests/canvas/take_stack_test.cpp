/*
 * Checks how an open choice point is laid out as panels, one for each take, and the small
 * functions around that. TakeStack::build takes a session and a choice point's id and gives
 * nothing when the id names no choice point. Each panel has its own configuration and text, with
 * bounds that cover just the choice point. blocks_within cuts blocks to a range, selectable_takes
 * picks the panels that can be chosen, and take_position finds a take's place among its siblings.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/document/take_stack.h"
#include "penloft/core/session/session.h"
#include "tests/core/doc_builders.h"

namespace penloft::canvas::document {
namespace PENLOFT_FILE_LOCAL {

using namespace core::test;

// A numbered list item (its marker two chars wide), "ab ", then a choice point of "one", "three"
// and "" (chars 5 onwards), then " cd"; the second take is labelled.
core::Document three_takes(std::optional<uint64_t> in_use) {
    // The lengths 3, 5 and 0 make each panel end somewhere else, and the empty take tests a panel
    // without text.
    core::DocNode choice = alt(4, {text(5, "one"), text(6, "three"), text(7, "")});
    choice.get<core::AltNode>()->labels = {std::nullopt, "second thoughts", std::nullopt};
    // Text before and after the choice point, and a further paragraph, give the panels something
    // to leave out.
    core::Document doc = core::test::document(
        seq(1, {item(2, true, 1), text(3, "ab "), std::move(choice), text(8, " cd"), para(9),
                text(10, "next")}));
    // Without a value there is no entry at all, which is a different case from an entry naming an
    // unknown take.
    if (in_use) doc.configuration[id(4)] = id(*in_use);
    return doc;
}

TEST(TakeStack, OnePanelPerTakeInOrderWithOneInUse) {
    struct Case {
        std::optional<uint64_t> configured;
        uint64_t in_use;
    };
    // A configured take is used as given; with none, or with 99, which is no take of this choice
    // point, the first one counts as in use.
    for (const Case c : {Case{6, 6}, Case{std::nullopt, 5}, Case{99, 5}}) {
        const core::Session session = core::Session::from_document(three_takes(c.configured));
        const auto stack = TakeStack::build(session, id(4));
        ASSERT_TRUE(stack);
        EXPECT_EQ(stack->alternative, id(4));
        ASSERT_EQ(stack->panels.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const StackPanel& panel = stack->panels[i];
            EXPECT_EQ(panel.take, id(5 + i));
            EXPECT_EQ(panel.in_use, panel.take == id(c.in_use)) << i;
            // Each panel chooses its own take, whatever the document has configured. That is what
            // makes the panels show different texts.
            EXPECT_EQ(panel.configuration.at(id(4)), panel.take);
            EXPECT_EQ(panel.label, i == 1 ? std::optional<std::string>("second thoughts")
                                          : std::nullopt);
        }
    }
}

TEST(TakeStack, PanelsCoverTheChoicePointAndItsBlocksOnly) {
    const core::Session session = core::Session::from_document(three_takes(5));
    const auto stack = TakeStack::build(session, id(4));
    ASSERT_TRUE(stack);
    struct Expected {
        const char* text;
        uint64_t start, end;
    };
    // All start at 5, after the two characters of the marker and the three of "ab ". The ends
    // follow from the lengths: 8, 10 and 5.
    const Expected expected[] = {{"one", 5, 8}, {"three", 5, 10}, {"", 5, 5}};
    for (size_t i = 0; i < 3; ++i) {
        const StackPanel& panel = stack->panels[i];
        EXPECT_EQ(panel_text(panel), expected[i].text) << i;
        EXPECT_EQ(panel.start, expected[i].start) << i;
        EXPECT_EQ(panel.end, expected[i].end) << i;
        // The choice point's block only, starting where the choice point does, without the
        // list label of the item it sits in.
        ASSERT_EQ(panel.text->blocks.size(), 1u) << i;
        const shared::TextBlock& block = panel.text->blocks.front();
        // Panel bounds count characters while block bounds count bytes, so one must be converted
        // before they are compared.
        EXPECT_EQ(block.start, panel.text->byte_of_char(5)) << i;
        EXPECT_EQ(block.end, panel.text->byte_of_char(panel.end)) << i;
        EXPECT_EQ(block.label.kind, shared::ListKind::None) << i;
        EXPECT_EQ(block.space_above, 0) << i;
        // Only the take in use keeps the choice point's own stretches.
        const bool marked = std::ranges::any_of(panel.text->regions, [](const auto& region) {
            return region.alt == id(4);
        });
        EXPECT_EQ(marked, panel.in_use) << i;
    }
}

TEST(TakeStack, CuttingBlocksToARange) {
    // "ab" [0,2) and "cde" [3,6), the second a list item with space above.
    shared::DocumentText text;
    text.text = "ab\ncde";
    text.blocks = {{id(1), 0, 2, {}, {}, 16, false, 0},
                   {id(2), 3, 6, {1, 1, shared::ListKind::Numbered}, {}, 6, false, 0}};
    struct Case {
        const char* name;
        uint64_t start, end;
        std::vector<std::pair<uint64_t, uint64_t>> kept;
        bool labelled;
    };
    // The second block keeps its label only when the range includes its start at 3: from 4 to 5
    // the label goes, from 3 to 6 it stays. A range across both skips the line break at 2. An
    // empty range still gives one block, so there is a place to put a caret.
    const Case cases[] = {
        {"inside the second", 4, 5, {{4, 5}}, false},
        {"the whole second", 3, 6, {{3, 6}}, true},
        {"across both", 1, 4, {{1, 2}, {3, 4}}, true},
        {"empty inside", 4, 4, {{4, 4}}, false},
        {"empty at the first's end", 2, 2, {{2, 2}}, false},
        {"empty at the second's start", 3, 3, {{3, 3}}, true},
    };
    for (const Case& c : cases) {
        const auto blocks = blocks_within(text, c.start, c.end);
        std::vector<std::pair<uint64_t, uint64_t>> kept;
        for (const auto& block : blocks)
            kept.emplace_back(block.start, block.end);
        EXPECT_EQ(kept, c.kept) << c.name;
        ASSERT_FALSE(blocks.empty()) << c.name;
        // Whichever block comes first loses the space above it, as it now heads the panel.
        EXPECT_EQ(blocks.front().space_above, 0) << c.name;
        // The label is compared only where the second block leads, since the first has none to
        // lose.
        if (blocks.front().id == id(2)) {
            EXPECT_EQ(blocks.front().label.kind != shared::ListKind::None, c.labelled) << c.name;
        }
    }
    // Without blocks to cut, even an empty range gives nothing.
    EXPECT_TRUE(blocks_within(shared::DocumentText{}, 0, 0).empty());
}

TEST(TakeStack, NoStackForWhatIsNoChoicePoint) {
    const core::Session session = core::Session::from_document(three_takes(5));
    // Node 3 exists but is plain text; 77 is no node at all. Both give no stack.
    EXPECT_FALSE(TakeStack::build(session, id(3)));
    EXPECT_FALSE(TakeStack::build(session, id(77)));
}

TEST(TakeStack, SelectableTakesAreThoseNotInUseUnderTheKeyboardOrThePointer) {
    const core::Session session = core::Session::from_document(three_takes(6));
    const auto stack = TakeStack::build(session, id(4));
    ASSERT_TRUE(stack);
    struct Case {
        std::optional<uint64_t> hovered, caret;
        std::vector<core::Ulid> expected;
    };
    // Results come in panel order, not with the pointer's take first: hovering 7 with the caret in
    // 5 gives 5, then 7. Node 3 is no take of this stack and is ignored.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {}},
        {5, std::nullopt, {id(5)}},
        {std::nullopt, 7, {id(7)}},
        {7, 5, {id(5), id(7)}},
        {6, 6, {}},  // the take in use never
        {3, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        auto as_id = [](std::optional<uint64_t> n) {
            return n ? std::optional(id(*n)) : std::nullopt;
        };
        EXPECT_EQ(selectable_takes(*stack, as_id(c.hovered), as_id(c.caret)), c.expected);
    }
}

TEST(TakeStack, TakePositionCountsFromOne) {
    const core::Document doc = three_takes(5);
    // The pair is the position and the number of takes, so take 5 is 1 of 3.
    EXPECT_EQ(take_position(doc, id(4), id(5)), (std::pair<size_t, size_t>{1, 3}));
    EXPECT_EQ(take_position(doc, id(4), id(7)), (std::pair<size_t, size_t>{3, 3}));
    // Node 8 is text outside the choice point, and node 1 is a sequence, not a choice point.
    // Neither has a position to give.
    EXPECT_FALSE(take_position(doc, id(4), id(8)));
    EXPECT_FALSE(take_position(doc, id(1), id(5)));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::document
