#include "penloft/core/model/marks.h"

#include <random>

#include <gtest/gtest.h>

#include "penloft/core/model/document.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using R = MarkRange;
constexpr Mark E = Mark::Emphasis;
constexpr Mark S = Mark::Strong;

TEST(MarkRanges, NormalFormDropsEmptyJoinsTouchingAndSorts) {
    struct Case {
        std::vector<MarkRange> in;
        std::vector<MarkRange> out;
    };
    for (const Case& c : {
             Case{{{5, 9, S}, {0, 3, E}, {3, 5, E}, {2, 2, S}}, {{0, 5, E}, {5, 9, S}}},
             Case{{{0, 3, E}, {0, 3, S}}, {{0, 3, E}, {0, 3, S}}},
             Case{{{0, 3, S}, {3, 6, S}}, {{0, 6, S}}},
             Case{{{0, 10, S}, {2, 4, S}}, {{0, 10, S}}},
             Case{{{4, 1, S}}, {}},
         }) {
        EXPECT_EQ(merge_mark_ranges(c.in), c.out);
    }
}

TEST(MarkRanges, MapKeepsNoEmptyEntry) {
    MarksMap marks;
    const Ulid node{0, 1};
    add_mark_range(marks, node, S, 3, 3);
    EXPECT_TRUE(marks.empty());
    add_mark_range(marks, node, S, 3, 6);
    add_mark_range(marks, node, S, 0, 3);
    EXPECT_EQ(node_marks(marks, node), (std::vector<MarkRange>{{0, 6, S}}));
    set_node_marks(marks, node, {{2, 2, E}});
    EXPECT_TRUE(marks.empty());
    EXPECT_TRUE(node_marks(marks, node).empty());
}

// Ranges added one at a time, in any order, give the normal form of them all at every step.
TEST(MarkRanges, AddingOneAtATimeKeepsTheNormalForm) {
    std::mt19937 rng(46);
    for (int round = 0; round < 200; ++round) {
        MarksMap marks;
        const Ulid node{0, 1};
        std::vector<MarkRange> all;
        for (int i = 0; i < 30; ++i) {
            const uint64_t start = rng() % 40;
            const MarkRange range{start, start + rng() % 8, static_cast<Mark>(rng() % 4)};
            all.push_back(range);
            add_mark_range(marks, node, range.mark, range.start, range.end);
            ASSERT_EQ(node_marks(marks, node), merge_mark_ranges(all)) << "round " << round;
        }
    }
}

// Comment ranges are kept apart, unmerged, in order of start, end and comment.
TEST(CommentRanges, AddingKeepsTheListOrdered) {
    AnchorsMap anchors;
    const Ulid node{0, 1}, first{0, 7}, second{0, 9};
    add_comment_range(anchors, node, second, 5, 9);
    add_comment_range(anchors, node, second, 2, 4);
    add_comment_range(anchors, node, second, 3, 8);
    add_comment_range(anchors, node, first, 3, 8);
    add_comment_range(anchors, node, first, 3, 8);
    EXPECT_EQ(anchors.at(node),
              (std::vector<CommentAnchor>{
                  {second, 2, 4}, {first, 3, 8}, {first, 3, 8}, {second, 3, 8}, {second, 5, 9}}));
}

}  // namespace
}  // namespace penloft::core
