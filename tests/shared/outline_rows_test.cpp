// The outline pane's row labels, its list of configuration problems and the text ranges of its
// context menu.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../core/doc_builders.h"
#include "penloft/core/model/projection.h"
#include "penloft/shared/outline/configuration_texts.h"
#include "penloft/shared/outline/entries.h"
#include "penloft/shared/outline/row_label.h"
#include "penloft/shared/outline/text_ranges.h"

namespace penloft::shared::outline {
namespace PENLOFT_FILE_LOCAL {

using core::Document;
using core::OffsetRange;
using core::Projection;
using namespace core::test;
using core::test::document;  // not the namespace penloft::shared::document
using ::testing::ElementsAre;

// Checks row labels on entries made by hand, problem texts on sound and broken configurations, and
// text ranges on one fixed document. The helper for the labels sets just the kind, the two texts
// and the number of children, and leaves the rest plain. The range tests share a fixture that
// derives the entries, their lookups and the projection from its document, so an expected offset
// can be read off the map above it. They ask for a range by entry id or by the id of a node inside
// the entry.
OutlineEntry made(EntryKind kind, std::string text, std::string detail, uint32_t children = 0) {
    return OutlineEntry{.marker_id = {},
                        .kind = std::move(kind),
                        .id = SharedText("block-1"),
                        .text = SharedText(text),
                        .detail = SharedText(detail),
                        .node = id(1),
                        .nodes = {},
                        .parent = {},
                        .depth = 0,
                        .children = children,
                        .has_marker = false,
                        .named = false,
                        .open = false,
                        .has_alternatives = false};
}

// The number of items comes from the list's kind, {false, 3} giving "3 items", while the number of
// takes comes from the entry's children, 2 giving "2 takes". An empty text reads "empty", and a
// detail that is not empty follows after another colon. An item shows its number 7 when its last
// field is true.
TEST(OutlineRowLabel, SaysWhatTheEntryIs) {
    const struct {
        OutlineEntry entry;
        const char* label;
    } cases[] = {
        {made(EntryKind::Heading{2}, "Arrival", ""), "Heading 2: Arrival"},
        {made(EntryKind::Heading{1}, "", ""), "Heading 1: empty"},
        {made(EntryKind::Paragraph{}, "The night", ""), "Paragraph: The night"},
        {made(EntryKind::List{false, 3}, "Brush first", ""), "Bulleted list, 3 items: Brush first"},
        {made(EntryKind::List{true, 1}, "Only", ""), "Numbered list, 1 item: Only"},
        {made(EntryKind::List{true, 1234}, "Many", ""), "Numbered list, 1234 items: Many"},
        {made(EntryKind::Item{7, 1, true}, "seventh", ""), "Item 7: seventh"},
        {made(EntryKind::Item{7, 1, false}, "bullet", ""), "Item: bullet"},
        {made(EntryKind::Alternative{id(1)}, "Arrival", "overnight", 2),
         "2 takes: Arrival: overnight"},
        {made(EntryKind::Alternative{id(1)}, "", "gone soft", 3), "3 takes: empty: gone soft"},
        {made(EntryKind::Alternative{id(1)}, "alone", "", 1), "1 takes: alone"},
        {made(EntryKind::Take{true, id(1)}, "overnight", ""), "Take in use: overnight"},
        {made(EntryKind::Take{false, id(1)}, "early", "at dawn"), "Take: early: at dawn"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(row_label(c.entry), c.label);
}

TEST(OutlineConfigurationTexts, OneTextPerProblemInTheCheckOrder) {
    // A configuration pairs an alt with the child chosen for it: alt 2 does hold 4, so nothing is
    // reported.
    const Document sound = document(seq(1, {alt(2, {text(3, "a"), text(4, "b")})}), {{2, 4}});
    EXPECT_TRUE(configuration_error_text(sound).empty());
    EXPECT_TRUE(configuration_error_text(document(seq(1, {text(2, "plain")}))).empty());

    // Three faults, one of each sort: alt 2 has no children, alt 3 holds 4 but is paired with 9,
    // and 50 names no alt in the document.
    const Document broken =
        document(seq(1, {alt(2, {}), alt(3, {text(4, "a")})}), {{3, 9}, {50, 4}});
    const std::string alt2 = id(2).to_string();
    const std::string alt3 = id(3).to_string();
    // ElementsAre checks the order as well. The orphan comes first although its pair is written
    // last, and the empty alt is reported although no pair mentions it.
    EXPECT_THAT(
        configuration_error_text(broken),
        ElementsAre("Orphan configuration: references non-existent alt " + id(50).to_string(),
                    "Empty alternative: alt " + alt2 + " has no children",
                    "Invalid configuration: alt " + alt3 + " references missing child " +
                        id(9).to_string()));
}

// Offsets: "Intro" 0-5, section 5-10, "One" 10-13, section 13-18, "Deep" 18-22, para 22-24,
// "body" 24-28, section 28-33, "Two" 33-36, item 36-38, "li" 38-40, take "a" 40-41, para 41-43,
// "end" 43-46.
class OutlineTextRanges : public ::testing::Test {
protected:
    // The pair {13, 14} puts take "a" in use, so "b" takes up no offsets. Each section marker
    // takes 5 and each para or item marker 2: 15 and 6, with 25 for the shown texts, make 46.
    OutlineTextRanges()
        : doc(document(seq(1, {text(2, "Intro"), section(3, 1), text(4, "One"), section(5, 2),
                               text(6, "Deep"), para(7), text(8, "body"), section(9, 1),
                               text(10, "Two"), item(11, false, 1), text(12, "li"),
                               alt(13, {text(14, "a"), text(15, "b")}), para(16), text(17, "end")}),
                       {{13, 14}})),
          list(entries(doc)),
          found(lookups(list)),
          shown(Projection::build(doc.root, doc.configuration)) {}

    // The id of a block's entry is built from its text node and not from its marker: 4 asks for
    // the section that marker 3 begins. A list's id is built from its item marker, as "list-" with
    // 11 below.
    TextRange with_children(uint64_t block) const {
        return range_with_children(list, found.by_id, shown, "block-" + id(block).to_string());
    }

    // Members are initialised in the order declared here, and the later ones are built from the
    // earlier, so the order must stay.
    Document doc;
    std::vector<OutlineEntry> list;
    Lookups found;
    Projection shown;
};

TEST_F(OutlineTextRanges, WithChildrenEndsAtTheNextEntryNoDeeper) {
    // The offsets below all rest on this length, so a mismatch stops the test at once.
    ASSERT_EQ(shown.len, 46u);
    EXPECT_EQ(with_children(2), (OffsetRange{0, 5})) << "before the first marker";
    // "One" begins at its marker, 5. "Deep" at 13 lies under it and is passed over, and the next
    // section of its own level ends the range at 28.
    EXPECT_EQ(with_children(4), (OffsetRange{5, 28})) << "past a deeper heading";
    EXPECT_EQ(with_children(10), (OffsetRange{28, 46})) << "the last heading";
    EXPECT_EQ(range_with_children(list, found.by_id, shown, "list-" + id(11).to_string()),
              (OffsetRange{36, 41}));
    // Asked by node, "Deep" takes in the paragraph "body" below it and ends at the same 28.
    EXPECT_EQ(range_with_children_of_node(list, found.by_node, shown, id(6)),
              (OffsetRange{13, 28}));
    EXPECT_EQ(range_with_children(list, found.by_id, shown, "block-unknown"), std::nullopt);
    EXPECT_EQ(range_with_children_of_node(list, found.by_node, shown, id(99)), std::nullopt);
}

TEST_F(OutlineTextRanges, BlockRangesPassOverListsChoicePointsAndTakes) {
    // Without children the range stops at the next block even when that is deeper: 13 here,
    // against 28 with children.
    EXPECT_EQ(block_range_of_node(list, found.by_node, shown, id(4)), (OffsetRange{5, 13}));
    // The choice point and its take at 40 do not end the item's block, which reaches the para
    // marker at 41.
    EXPECT_EQ(block_range_of_node(list, found.by_node, shown, id(12)), (OffsetRange{36, 41}));
    EXPECT_EQ(block_range_of_node(list, found.by_node, shown, id(17)), (OffsetRange{41, 46}));
}

TEST_F(OutlineTextRanges, TextRangesStartAtTheShownNode) {
    // The start is the node's own offset, 38, and not that of its marker, 36. The end is still the
    // end of the block, 41.
    EXPECT_EQ(text_range_of_node(list, found.by_node, shown, id(12)), (OffsetRange{38, 41}));
    EXPECT_EQ(text_range_of_node(list, found.by_node, shown, id(14)), (OffsetRange{40, 41}));
    EXPECT_EQ(text_range_of_node(list, found.by_node, shown, id(13)), (OffsetRange{40, 41}));
    EXPECT_EQ(text_range_of_node(list, found.by_node, shown, id(15)), std::nullopt)
        << "a take not in use is not shown";
}

TEST_F(OutlineTextRanges, MarkersThatAreNotShownGiveNoStartAndTheEndOfTheText) {
    const Projection other = Projection::build(text(90, "elsewhere"), {});
    EXPECT_EQ(range_with_children(list, found.by_id, other, "block-" + id(4).to_string()),
              std::nullopt);
    // "Intro" has no marker, so its range starts at 0. The marker that would end it is not in this
    // projection, so the end falls back to the length of "elsewhere", 9.
    EXPECT_EQ(range_with_children(list, found.by_id, other, "block-" + id(2).to_string()),
              (OffsetRange{0, 9}));
}

}  // namespace
}  // namespace penloft::shared::outline
