/*
 * Checks how a document tree becomes one text with its blocks, regions, mark spans and offset
 * maps. Each test builds a tree with the core test builders, hands it to text_of through
 * text_of_document and compares the result with values worked out by hand. Positions in the result
 * count UTF-8 bytes, which is why several texts hold é, ö or ñ. The number given to a builder
 * stands for the node's id, and configurations and marks refer to nodes by it.
 */
#include "penloft/shared/alternatives/text_of.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/doc_builders.h"

namespace penloft::shared::alternatives {
namespace PENLOFT_FILE_LOCAL {

using core::Mark;
using core::test::alt;
using core::test::id;
using core::test::item;
using core::test::line_break;
using core::test::para;
using core::test::section;
using core::test::seq;
using core::test::text;

DocumentText text_of_document(const core::Document& doc) {
    return text_of(doc.root, doc.configuration, doc.marks);
}

struct RegionShape {
    uint64_t alt;
    uint64_t start;
    uint64_t end;
    bool operator==(const RegionShape&) const = default;
};

std::vector<RegionShape> shapes(const DocumentText& text) {
    std::vector<RegionShape> out;
    for (const AlternativeRegion& region : text.regions)
        out.push_back({region.alt.lo, region.start, region.end});
    return out;
}

TEST(TextOf, WritesMarkersAsLineFeedsAndCutsBlocksBetweenThem) {
    const core::Document doc = core::test::document(
        seq(1, {text(2, "Héllo"), para(3), text(4, "wörld"), section(5, 2), text(6, "Next")}));
    const DocumentText out = text_of_document(doc);
    EXPECT_EQ(out.text, "Héllo\n\nwörld---\n\nNext");
    EXPECT_TRUE(out.regions.empty());
    // Héllo takes bytes 0 to 6, wörld 8 to 14 and Next 19 to 23; the marker bytes between them
    // belong to no block. A block takes the id of the marker that ends it, so the last one keeps
    // the empty id.
    ASSERT_EQ(out.blocks.size(), 3u);
    EXPECT_EQ(out.blocks[0].id, id(3));
    EXPECT_EQ((std::pair{out.blocks[0].start, out.blocks[0].end}),
              (std::pair<uint64_t, uint64_t>{0, 6}));
    EXPECT_EQ((std::pair{out.blocks[1].start, out.blocks[1].end}),
              (std::pair<uint64_t, uint64_t>{8, 14}));
    EXPECT_EQ(out.blocks[2].id, core::Ulid{});
    EXPECT_EQ((std::pair{out.blocks[2].start, out.blocks[2].end}),
              (std::pair<uint64_t, uint64_t>{19, 23}));
    EXPECT_EQ(out.utf8.chars, 21u);
    // An entry pairs the index of a longer character with the extra bytes so far: é is character 1
    // and adds one, ö is character 8 and makes it two. Both fit one UTF-16 unit, so the other map
    // stays empty.
    EXPECT_EQ(out.utf8.entries, (std::vector<OffsetEntry>{{1, 1}, {8, 2}}));
    EXPECT_TRUE(out.utf16.entries.empty());
    EXPECT_EQ(out.utf16.chars, 21u);
}

// A paragraph marker or a nested choice point cuts a region in two. In the first case the line
// feeds at 5 to 7 split alternative 10 into 2 to 5 and 7 to 10. A take without text still gives a
// region, of zero length. Where the configuration names no take, the first one is shown.
TEST(TextOf, RegionsFollowTheInnermostChoicePointOfEachStretch) {
    const struct {
        const char* name;
        core::Document doc;
        std::vector<RegionShape> regions;
    } cases[] = {
        {"a take over two paragraphs",
         core::test::document(
             seq(1, {text(2, "A "), alt(10, {seq(11, {text(12, "one"), para(13), text(14, "two")}),
                                             text(15, "other")})})),
         {{10, 2, 5}, {10, 7, 10}}},
        {"nested choice points",
         core::test::document(
             seq(1, {alt(20, {seq(21, {text(22, "ab"), alt(30, {text(31, "X"), text(32, "Y")}),
                                       text(23, "cd")})})})),
         {{20, 0, 2}, {30, 2, 3}, {20, 3, 5}}},
        {"touching choice points stay apart",
         core::test::document(seq(1, {alt(40, {text(41, "é")}), alt(50, {text(51, "b")})})),
         {{40, 0, 2}, {50, 2, 3}}},
        {"an empty take",
         core::test::document(seq(1, {text(2, "x"), alt(60, {text(61, "")}), text(3, "y")})),
         {{60, 1, 1}}},
        {"the take in use",
         core::test::document(seq(1, {alt(70, {text(71, "a"), text(72, "bcd")})}), {{70, 72}}),
         {{70, 0, 3}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shapes(text_of_document(c.doc)), c.regions) << c.name;
}

// A name wins over the take labels, but an empty name counts as none. The take's index picks its
// label, so take 12 at index 1 reads the second one; an empty label, or a list too short for that
// index, gives none.
TEST(TextOf, RegionLabelIsTheNameElseTheLabelOfTheTakeInUse) {
    const auto labelled = [](std::optional<std::string> name,
                             std::vector<std::optional<std::string>> labels, uint64_t in_use) {
        core::AltNode node{
            id(10), {text(11, "a"), text(12, "b")}, std::move(labels), std::move(name)};
        core::Document doc = core::test::document(seq(1, {node}), {{10, in_use}});
        // Returned by value, because the DocumentText that holds the region is gone after this
        // statement.
        return text_of_document(doc).regions.at(0);
    };
    const struct {
        const char* name;
        AlternativeRegion region;
        uint64_t active;
        std::optional<std::string> label;
    } cases[] = {
        {"named", labelled("Opening", {"first", "second"}, 12), 1, "Opening"},
        {"unnamed", labelled(std::nullopt, {"first", "second"}, 12), 1, "second"},
        {"empty name", labelled("", {"first", "second"}, 11), 0, "first"},
        {"empty take label", labelled("", {"first", ""}, 12), 1, std::nullopt},
        {"labels shorter than takes", labelled(std::nullopt, {"first"}, 12), 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.region.active, c.active) << c.name;
        EXPECT_EQ(c.region.label, c.label) << c.name;
        EXPECT_EQ(c.region.takes, (std::vector<core::Ulid>{id(11), id(12)})) << c.name;
    }
}

TEST(TextOf, BlocksTakeTheirSpacingAndCarryTheLabelAfterALineBreak) {
    const core::Document doc = core::test::document(
        seq(1, {text(2, "Intro"), para(3), text(4, "P2"), section(5, 1), text(6, "Head"),
                item(7, false, 1), text(8, "i1"), item(9, false, 1), text(10, "i2"), line_break(11),
                text(12, "cont"), item(13, true, 1), text(14, "n1"), para(15), text(16, "after")}));
    const DocumentText out = text_of_document(doc);
    const ListLabel none;
    const ListLabel bullet2{2, 1, ListKind::Bulleted};
    // A block gets its spacing and label from the marker before it, though its id comes from the
    // marker after it. The line break starts a block with no space above and no label of its own,
    // only the carried one. The numbered item counts from 1 again after two bullets.
    const struct {
        float space;
        ListLabel label;
        ListLabel carried;
        bool section;
    } expected[] = {
        {0, none, none, false},
        {16, none, none, false},
        {40, none, none, true},
        {16, {1, 1, ListKind::Bulleted}, none, false},
        {6, bullet2, none, false},
        {0, none, bullet2, false},
        {6, {1, 1, ListKind::Numbered}, none, false},
        {16, none, none, false},
    };
    ASSERT_EQ(out.blocks.size(), std::size(expected));
    for (size_t b = 0; b < std::size(expected); ++b) {
        EXPECT_EQ(out.blocks[b].space_above, expected[b].space) << b;
        EXPECT_EQ(out.blocks[b].label, expected[b].label) << b;
        EXPECT_EQ(out.blocks[b].carried, expected[b].carried) << b;
        EXPECT_EQ(out.blocks[b].section_start, expected[b].section) << b;
    }
    EXPECT_EQ(out.blocks[2].section_level, 1);
}

// Mark ranges go in as characters of one node and come out as bytes of the whole text. Characters
// 1 to 3 of añb are bytes 1 to 4, and the mark on c covers 4 to 5, so they merge into 1 to 5. The
// range 0 to 9 on cd is cut to 4 to 6, and the take not shown gives no span.
TEST(TextOf, SpansAreTheShownMarksInBytesMergedAcrossNodes) {
    core::Document doc = core::test::document(seq(1, {text(2, "añb"), text(3, "cd"), para(4),
                                                      alt(10, {text(11, "xyz"), text(12, "hid")})}),
                                              {{10, 11}});
    core::add_mark_range(doc.marks, id(2), Mark::Emphasis, 1, 3);
    core::add_mark_range(doc.marks, id(3), Mark::Emphasis, 0, 1);
    core::add_mark_range(doc.marks, id(3), Mark::Strong, 0, 9);
    core::add_mark_range(doc.marks, id(11), Mark::Deleted, 1, 2);
    core::add_mark_range(doc.marks, id(12), Mark::Underline, 0, 3);
    EXPECT_EQ(text_of_document(doc).spans,
              (std::vector<MarkSpan>{
                  {1, 5, Mark::Emphasis}, {4, 6, Mark::Strong}, {9, 10, Mark::Deleted}}));
}

// An alternative without takes, or a chosen take that the alternative does not have, drops the
// whole text, even the plain node before it.
TEST(TextOf, AConfigurationThatCannotBeAppliedGivesTheEmptyText) {
    const core::Document empty_alt = core::test::document(seq(1, {text(2, "a"), alt(10, {})}));
    const core::Document missing_take =
        core::test::document(seq(1, {text(2, "a"), alt(10, {text(11, "b")})}), {{10, 99}});
    for (const core::Document* doc : {&empty_alt, &missing_take}) {
        const DocumentText out = text_of_document(*doc);
        EXPECT_EQ(out, DocumentText{});
        EXPECT_EQ(out.utf8.chars, 0u);
        EXPECT_TRUE(out.utf16.utf16);
    }
}

}  // namespace
}  // namespace penloft::shared::alternatives
