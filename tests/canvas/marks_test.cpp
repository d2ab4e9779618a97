/*
 * Checks how a cursor over mark spans cuts a range into segments, each a length with the marks
 * that hold over it. The first test gives a new cursor to each case; the second keeps one cursor
 * and asks for ranges in rising order, since the cursor carries its place from call to call.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/marks.h"

namespace penloft::canvas::marks {
namespace PENLOFT_FILE_LOCAL {

using core::Mark;
using shared::MarkSpan;

// `expected` holds lengths, not end offsets: for 0 to 10 they are 3, 2, 3 and 2, which add up to
// the range. A range that no span touches gives an empty list, not one unmarked segment.
struct SegmentsCase {
    const char* name;
    std::vector<MarkSpan> spans;
    uint64_t start;
    uint64_t end;
    std::vector<Segment> expected;
};

TEST(MarkSegments, CutRangesWhereMarksChange) {
    const std::vector<SegmentsCase> cases = {
        {"overlapping emphasis and strong",
         {{0, 5, Mark::Emphasis}, {3, 8, Mark::Strong}},
         0,
         10,
         {{3, kEmphasis}, {2, kEmphasis | kStrong}, {3, kStrong}, {2, 0}}},
        {"touching spans of one mark make one segment",
         {{0, 4, Mark::Emphasis}, {4, 8, Mark::Emphasis}},
         0,
         8,
         {{8, kEmphasis}}},
        {"no span", {}, 0, 10, {}},
        {"a span ending before the range", {{0, 3, Mark::Strong}}, 3, 9, {}},
        {"a gap before a span is a segment without marks",
         {{4, 6, Mark::Underline}},
         0,
         6,
         {{4, 0}, {2, kUnderline}}},
        {"deleted clamped to the range", {{0, 20, Mark::Deleted}}, 5, 9, {{4, kDeleted}}},
    };
    for (const auto& c : cases) {
        MarkCursor cursor(c.spans);
        EXPECT_EQ(cursor.segments(c.start, c.end), c.expected) << c.name;
    }
}

// One cursor serves a column's blocks in order: spans that ended are dropped, spans that run on
// into the next block stay open.
TEST(MarkSegments, OneCursorSweepsSuccessiveBlocks) {
    const std::vector<MarkSpan> spans = {{2, 12, Mark::Strong}, {13, 14, Mark::Emphasis}};
    MarkCursor cursor(spans);
    EXPECT_EQ(cursor.segments(0, 5), (std::vector<Segment>{{2, 0}, {3, kStrong}}));
    EXPECT_EQ(cursor.segments(6, 10), (std::vector<Segment>{{4, kStrong}}));
    // Strong runs on to 12, then 12 to 13 is bare, 13 to 14 is emphasis and 14 to 15 is bare
    // again.
    EXPECT_EQ(cursor.segments(11, 15),
              (std::vector<Segment>{{1, kStrong}, {1, 0}, {1, kEmphasis}, {1, 0}}));
    EXPECT_EQ(cursor.segments(16, 20), std::vector<Segment>{});
}

}  // namespace
}  // namespace penloft::canvas::marks
