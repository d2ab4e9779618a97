/*
 * Checks how choice points are shown: a block of text cut into segments at their edges, a line for
 * each take, and the take in use. Regions are laid out by hand for the first, while the other two
 * read a document tree with its configuration. Nodes have small fixed ids, so a case can name a
 * choice point, a plain text or an id that is nowhere in the tree.
 */
#include "penloft/shared/alternatives/entries.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/shared/alternatives/segments.h"
#include "tests/core/doc_builders.h"

namespace penloft::shared::alternatives {
namespace PENLOFT_FILE_LOCAL {

using core::Mark;
using core::test::alt;
using core::test::id;
using core::test::para;
using core::test::seq;
using core::test::text;

TEST(Segments, CutABlockAtTheEdgesOfChoicePoints) {
    // The choice point 10 has two regions, 2 to 5 and 9 to 12, and 20 starts at 5 where the first
    // ends. Ends are exclusive, so position 5 belongs to 20 alone.
    const std::vector<AlternativeRegion> regions = {
        {id(10), 2, 5, 0, std::nullopt, {}},
        {id(20), 5, 7, 0, std::nullopt, {}},
        {id(10), 9, 12, 0, std::nullopt, {}},
    };
    using enum SegmentKind;
    // A segment is a length and a kind. The range 3 to 10 gives 2 highlighted up to 5, 2 inside up
    // to 7, 2 outside up to 9 and 1 highlighted. Neighbours of the same kind are not joined, and
    // an empty range still gives one segment of length 0.
    const struct {
        uint64_t start;
        uint64_t end;
        bool highlight;
        std::vector<Segment> segments;
    } cases[] = {
        {4, 4, true, {{0, Outside}}},
        {0, 2, true, {{2, Outside}}},
        {0,
         14,
         false,
         {{2, Outside}, {3, Inside}, {2, Inside}, {2, Outside}, {3, Inside}, {2, Outside}}},
        {0,
         14,
         true,
         {{2, Outside},
          {3, Highlighted},
          {2, Inside},
          {2, Outside},
          {3, Highlighted},
          {2, Outside}}},
        {3, 10, true, {{2, Highlighted}, {2, Inside}, {2, Outside}, {1, Highlighted}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(segments(c.start, c.end, regions, c.highlight, id(10)), c.segments)
            << c.start << ".." << c.end;
    EXPECT_EQ(segments(0, 6, {}, true, id(10)), (std::vector<Segment>{{6, Outside}}));
}

TEST(Entries, OneLinePerTakeWithItsMarksAndLabel) {
    // One character over what fits: the 56 of the second take stay whole, while these 57 are cut
    // to 55 and an ellipsis, 56 again.
    const std::string long_take(57, 'x');
    core::AltNode choice{id(10),
                         {seq(11, {text(12, "  Hello,"), para(13), text(14, "  world  ")}),
                          text(15, std::string(56, 'y')), text(16, long_take), text(17, "")},
                         {"first", std::nullopt, ""},
                         std::nullopt};
    core::Document doc = core::test::document(seq(1, {text(2, "before "), choice}));
    // Covers "  world" in its own node. In the line "Hello, world" that becomes 6 to 12, the
    // single space and the word.
    core::add_mark_range(doc.marks, id(14), Mark::Strong, 0, 7);
    // Marks a leading space, which is trimmed away, so no span may be left of it.
    core::add_mark_range(doc.marks, id(12), Mark::Emphasis, 0, 1);
    core::add_mark_range(doc.marks, id(16), Mark::Underline, 50, 57);
    const std::vector<AlternativeEntry> out =
        entries(doc.root, doc.configuration, doc.marks, id(10));
    ASSERT_EQ(out.size(), 4u);

    EXPECT_EQ(*out[0].text, "Hello, world");
    // The leading spaces and the paragraph's line feeds fall away; the span of "  world" starts
    // at the single space.
    EXPECT_EQ(*out[0].spans, (std::vector<MarkSpan>{{6, 12, Mark::Strong}}));
    EXPECT_EQ(out[0].take, id(11));
    ASSERT_TRUE(out[0].label);
    EXPECT_EQ(*out[0].label, "first");

    EXPECT_EQ(*out[1].text, std::string(56, 'y'));
    EXPECT_FALSE(out[1].label);

    std::string cut(55, 'x');
    cut += "\u2026";
    EXPECT_EQ(*out[2].text, cut);
    // The mark ran from 50 to 57; it ends at 55 with the text that was kept and does not reach
    // over the ellipsis.
    EXPECT_EQ(*out[2].spans, (std::vector<MarkSpan>{{50, 55, Mark::Underline}}));
    ASSERT_TRUE(out[2].label);
    // An empty label is still a label, unlike the missing one of the second take.
    EXPECT_EQ(*out[2].label, "");

    EXPECT_EQ(*out[3].text, "");
    EXPECT_TRUE(out[3].spans->empty());

    // Neither a text node's id nor an unknown id names a choice point, so both give no lines and
    // no error.
    EXPECT_TRUE(entries(doc.root, doc.configuration, doc.marks, id(2)).empty());
    EXPECT_TRUE(entries(doc.root, doc.configuration, doc.marks, id(99)).empty());
}

TEST(ActiveTake, IsTheConfiguredTakeElseTheFirst) {
    const core::Document doc = core::test::document(
        seq(1, {alt(10, {text(11, "a"), text(12, "b")}), alt(20, {text(21, "c")}), alt(30, {})}),
        {{10, 12}, {20, 99}});
    // A configured id is returned as it stands, even 99, which is no take of 20. A choice point
    // without takes, a text node and an unknown id give nothing.
    const struct {
        uint64_t alt;
        std::optional<core::Ulid> take;
    } cases[] = {
        {10, id(12)}, {20, id(99)}, {30, std::nullopt}, {11, std::nullopt}, {98, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(active_take(doc.root, doc.configuration, id(c.alt)), c.take) << c.alt;
    const core::Document unconfigured =
        core::test::document(seq(1, {alt(10, {text(11, "a"), text(12, "b")})}));
    EXPECT_EQ(active_take(unconfigured.root, unconfigured.configuration, id(10)), id(11));
}

}  // namespace
}  // namespace penloft::shared::alternatives
