/*
 * Turns the marks on text into what a writer of tags needs. The second test maps ranges kept per
 * node to offsets in the whole projection; the first turns a list of ranges into a flat series of
 * open, text and close events. Those events nest properly, so a mark that outlasts the one around
 * it closes and opens again. Both are tables of cases, and a failure prints the case's name.
 */
#include "penloft/core/model/mark_runs.h"

#include <vector>

#include <gtest/gtest.h>

#include "doc_builders.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using test::id;

constexpr Mark E = Mark::Emphasis;
constexpr Mark S = Mark::Strong;
constexpr Mark U = Mark::Underline;
constexpr Mark D = Mark::Deleted;

RunEvent open(Mark m) {
    return RunOpen{m};
}
RunEvent close(Mark m) {
    return RunClose{m};
}
RunEvent run(uint64_t start, uint64_t end) {
    return RunText{start, end};
}

TEST(StyledRuns, NestsMarksByHowLongTheyLast) {
    struct Case {
        const char* name;
        uint64_t length;
        std::vector<MarkRange> ranges;
        std::vector<RunEvent> events;
    };
    // Of marks that start together, the one that reaches further opens first; for equal reach the
    // expected order is Deleted, Strong, Emphasis, Underline. In the overlapping case Strong opens
    // at 2 inside Emphasis, so at 4 both close and Strong opens again for 4 to 6.
    for (const Case& c : {
             Case{"inner mark",
                  6,
                  {{0, 6, S}, {2, 4, E}},
                  {open(S), run(0, 2), open(E), run(2, 4), close(E), run(4, 6), close(S)}},
             Case{"overlapping marks",
                  6,
                  {{0, 4, E}, {2, 6, S}},
                  {open(E), run(0, 2), open(S), run(2, 4), close(S), close(E), open(S), run(4, 6),
                   close(S)}},
             Case{"equal reach",
                  4,
                  {{0, 4, E}, {0, 4, S}, {0, 4, U}, {0, 4, D}},
                  {open(D), open(S), open(E), open(U), run(0, 4), close(U), close(E), close(S),
                   close(D)}},
             // Strong reaches 5 over two touching ranges, further than emphasis.
             Case{"reach over touching ranges",
                  5,
                  {{0, 4, E}, {0, 2, S}, {2, 5, S}},
                  {open(S), open(E), run(0, 2), run(2, 4), close(E), run(4, 5), close(S)}},
             Case{"unmarked", 3, {}, {run(0, 3)}},
             Case{"marked gap",
                  5,
                  {{1, 2, U}},
                  {run(0, 1), open(U), run(1, 2), close(U), run(2, 5)}},
             Case{"range past the end", 4, {{2, 10, S}}, {run(0, 2), open(S), run(2, 4), close(S)}},
             Case{"empty text", 0, {{0, 3, S}}, {}},
         }) {
        EXPECT_EQ(styled_runs(c.length, c.ranges), c.events) << c.name;
    }
}

TextEntry entry(uint64_t node, OffsetRange local, OffsetRange global) {
    return TextEntry{{}, id(node), local, global};
}

TEST(ProjectedMarkRanges, MapsNodeRangesIntoProjectionOffsets) {
    MarksMap marks;
    // Strong is given first though it starts later; the expected lists are in order of start.
    set_node_marks(marks, id(1), {{1, 3, S}, {0, 2, E}});
    set_node_marks(marks, id(2), {{0, 2, S}});
    // Node 3 shows only chars 2..5; its first range only touches them.
    set_node_marks(marks, id(3), {{0, 2, E}, {4, 8, E}});
    struct Case {
        const char* name;
        std::vector<TextEntry> entries;
        std::vector<MarkRange> expected;
    };
    // A range is cut to what the entry shows of its node and then shifted. For node 3, 4 to 8 is
    // cut to 4 to 5, and local 2 standing at 10 adds 8, which gives 12 to 13. Ranges of one mark
    // that touch across two entries become one.
    for (const Case& c : {
             Case{"apart",
                  {entry(1, {0, 3}, {0, 3}), entry(2, {0, 2}, {5, 7})},
                  {{0, 2, E}, {1, 3, S}, {5, 7, S}}},
             Case{"adjacent entries join",
                  {entry(1, {0, 3}, {0, 3}), entry(2, {0, 2}, {3, 5})},
                  {{0, 2, E}, {1, 5, S}}},
             Case{"part of a text", {entry(3, {2, 5}, {10, 13})}, {{12, 13, E}}},
             Case{"unmarked node", {entry(4, {0, 9}, {0, 9})}, {}},
         }) {
        EXPECT_EQ(projected_mark_ranges(c.entries, marks), c.expected) << c.name;
    }
    EXPECT_TRUE(projected_mark_ranges(std::vector{entry(1, {0, 3}, {0, 3})}, MarksMap{}).empty());
}

}  // namespace
}  // namespace penloft::core
