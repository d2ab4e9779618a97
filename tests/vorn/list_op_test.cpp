/*
 * Checks list ops as plain values: joining two neighbouring ops with merge, cutting a part out
 * with slice_list_op_content, and the debug text. Merge and slice tests mostly compare against a
 * complete expected op, so one wrong field is enough to fail. Broken preconditions run as death
 * tests that match a piece of the fatal message. Text ops need a StrArena filled first, and the
 * order of the alloc calls decides which slices lie next to each other.
 */
#include "vorn/common/list_op.h"

#include <gtest/gtest.h>

#include "vorn/common/str_arena.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using L = ListOpContent;

// The sign of the length is the direction. A forward run keeps its position, because later items
// move down into the gap, so {5, 3} is continued at 5. A backward run steps down: {10, -2} removes
// 10 and 9, so the next starts at 8. A span of length 1 fits either direction whatever its sign,
// so {4, -1} and {3, 1} give {4, -2}.
TEST(DeleteSpan, MergesWithTheSpanThatContinuesIt) {
    struct Case {
        const char* what;
        DeleteSpan self;
        DeleteSpan next;
        DeleteSpan merged;
    };
    const Case cases[] = {
        {"forward runs", {5, 3}, {5, 2}, {5, 5}},
        {"backward runs", {10, -2}, {8, -3}, {10, -5}},
        {"two singles forward", {4, 1}, {4, 1}, {4, 2}},
        {"two singles backward", {4, -1}, {3, 1}, {4, -2}},
        {"forward run and a single", {5, 3}, {5, 1}, {5, 4}},
        {"backward run and a single", {9, -3}, {6, -1}, {9, -4}},
        {"single then backward run", {7, 1}, {6, -3}, {7, -4}},
        {"single then forward run", {7, -1}, {7, 3}, {7, 4}},
    };
    for (const auto& c : cases) {
        DeleteSpan span = c.self;
        span.merge(c.next);
        EXPECT_EQ(span, c.merged) << c.what;
    }
}

TEST(DeleteSpanDeathTest, MergingSpansThatAreNotNeighboursIsFatal) {
    const std::pair<DeleteSpan, DeleteSpan> cases[] = {
        {{5, 3}, {6, 2}},    // next position not met
        {{5, 3}, {5, -2}},   // opposite directions
        {{10, -2}, {8, 3}},  // opposite directions
        {{4, 1}, {6, 1}},    // singles apart
        {{7, 1}, {7, -3}},   // backward run not below the single
    };
    for (const auto& [self, next] : cases) {
        DeleteSpan span = self;
        EXPECT_DEATH(span.merge(next), "do not continue each other") << debug(self);
    }
}

// Both deletes hit position 5, so the spans join to {5, 2}. The id start becomes the lower of
// counters 12 and 9, not the one of the left op.
TEST(ListOpMerge, DeleteRunsKeepTheSmallerStartCounter) {
    ListOpContent op = L::Delete{{{1, 12}, {5, 1}}};
    op.merge(L::Delete{{{1, 9}, {5, 1}}});
    EXPECT_EQ(op, ListOpContent(L::Delete{{{1, 9}, {5, 2}}}));
}

TEST(ListOpMerge, InsertRangesGrow) {
    ListOpContent placed = L::Insert{{3, 5}, 7};
    placed.merge(L::Insert{{5, 8}, 9});
    EXPECT_EQ(placed, ListOpContent(L::Insert{{3, 8}, 7}));

    // A range that names no positions only counts.
    ListOpContent unplaced =
        L::Insert{{SliceRange::kUnknownStart, SliceRange::kUnknownStart + 2}, 0};
    // The right range does not start where the left one ends; its length 3 is simply added to the
    // 2 already counted.
    unplaced.merge(L::Insert{{10, 13}, 2});
    EXPECT_EQ(unplaced, ListOpContent(L::Insert{
                            {SliceRange::kUnknownStart, SliceRange::kUnknownStart + 5}, 0}));
}

TEST(ListOpMerge, TextInsertsJoinAdjacentSlices) {
    StrArena text;
    const auto ab = text.alloc("ab");
    const auto cd = text.alloc("cd");
    ListOpContent op = L::InsertText{ab.slice, 0, 2, 4};
    op.merge(L::InsertText{cd.slice, 2, 2, 6});
    const auto* merged = op.get<L::InsertText>();
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->slice.as_str(), "abcd");
    EXPECT_EQ(merged->unicode_start, 0u);
    EXPECT_EQ(merged->unicode_len, 4u);
    EXPECT_EQ(merged->pos, 4u);
}

TEST(ListOpMergeDeathTest, PairsWithoutAMergeRuleAreFatal) {
    StrArena text;
    const auto ab = text.alloc("ab");
    const auto c = text.alloc("c");
    const auto d = text.alloc("d");
    StrArena other;
    const auto x = other.alloc("x");

    // Position 2 fits after two characters, but "c" lies between the two slices in the arena, so
    // they cannot become one.
    ListOpContent gap = L::InsertText{ab.slice, 0, 2, 0};
    EXPECT_DEATH(gap.merge(L::InsertText{d.slice, 3, 1, 2}), "cannot merge");
    ListOpContent foreign = L::InsertText{c.slice, 2, 1, 0};
    EXPECT_DEATH(foreign.merge(L::InsertText{x.slice, 0, 1, 1}), "cannot merge");

    ListOpContent insert = L::Insert{{0, 1}, 0};
    EXPECT_DEATH(insert.merge(L::Delete{{{1, 1}, {0, 1}}}), "different kinds cannot merge");
    ListOpContent move = L::Move{1, {2, 3}, 4};
    EXPECT_DEATH(move.merge(L::Move{1, {2, 3}, 4}), "has no merge");
    ListOpContent end = L::StyleEnd{};
    EXPECT_DEATH(end.merge(L::StyleEnd{}), "has no merge");
}

TEST(ListOpSlice, DeleteRunsKeepTheirCountersAndPositions) {
    struct Case {
        const char* what;
        DeleteSpanWithId run;
        uint64_t from, to;
        DeleteSpanWithId sliced;
    };
    // The id start is the lowest counter, also for a backward run. That run covers counters 20 to
    // 24 at positions 6 to 10 and removes 10 first, so steps 1 and 2 remove positions 9 and 8,
    // counters 23 and 22: start 22, span {9, -2}. Forward, the same steps take counters 21 and 22
    // with the position still 10. In the last case INT32_MAX - 1 + 5 is held at INT32_MAX instead
    // of wrapping.
    const Case cases[] = {
        {"backward", {{1, 20}, {10, -5}}, 1, 3, {{1, 22}, {9, -2}}},
        {"forward", {{1, 20}, {10, 5}}, 1, 3, {{1, 21}, {10, 2}}},
        {"backward whole", {{1, 20}, {10, -5}}, 0, 5, {{1, 20}, {10, -5}}},
        {"single", {{1, 20}, {10, -1}}, 0, 1, {{1, 20}, {10, -1}}},
        {"counter saturates", {{1, INT32_MAX - 1}, {0, 10}}, 5, 6, {{1, INT32_MAX}, {0, 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slice_list_op_content(L::Delete{c.run}, c.from, c.to),
                  ListOpContent(L::Delete{c.sliced}))
            << c.what;
    }
}

TEST(ListOpSlice, InsertRanges) {
    EXPECT_EQ(slice_list_op_content(L::Insert{{10, 20}, 100}, 4, 7),
              ListOpContent(L::Insert{{14, 17}, 104}));
    // An unknown range keeps its marker start and shrinks to 7 - 4 = 3 items; the offset 4 shows
    // in the position alone.
    const uint32_t u = SliceRange::kUnknownStart;
    EXPECT_EQ(slice_list_op_content(L::Insert{{u, u + 10}, 0}, 4, 7),
              ListOpContent(L::Insert{{u, u + 3}, 4}));
}

TEST(ListOpSlice, TextInsertsCutOnCharacterBoundaries) {
    StrArena text;
    text.alloc("xyz");
    // The literal is split because a hex escape takes all hex digits that follow it, and the
    // letter a is one.
    const auto two_byte = text.alloc(
        "\xC3\xA9"
        "a");  // é a
    const auto ascii = text.alloc("hello");
    const auto mixed = text.alloc(
        "a\xF0\x9F\x98\x80"
        "b\xE2\x82\xAC");  // a 😀 b €

    struct Case {
        const char* what;
        StrArena::Alloc source;
        uint64_t from, to;
        uint32_t byte_from, byte_to;
    };
    // The mixed string has characters of 1, 4, 1 and 3 bytes, starting at bytes 0, 1, 5 and 6 and
    // ending at 9. Characters 2 to 4 are therefore bytes 5 to 9. Byte bounds count from the start
    // of the source slice, not of the arena.
    const Case cases[] = {
        {"after a two-byte character", two_byte, 1, 2, 2, 3},
        {"the two-byte character", two_byte, 0, 1, 0, 2},
        {"ASCII", ascii, 1, 4, 1, 4},
        {"four-byte character", mixed, 1, 2, 1, 5},
        {"to the end", mixed, 2, 4, 5, 9},
        {"empty", mixed, 3, 3, 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t len = c.source.unicode_end - c.source.unicode_start;
        const auto sliced = slice_list_op_content(
            L::InsertText{c.source.slice, c.source.unicode_start, len, 50}, c.from, c.to);
        const auto* out = sliced.get<L::InsertText>();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->slice, c.source.slice.slice(c.byte_from, c.byte_to));
        EXPECT_EQ(out->unicode_start, c.source.unicode_start + c.from);
        EXPECT_EQ(out->unicode_len, c.to - c.from);
        EXPECT_EQ(out->pos, 50 + c.from);
    }
}

TEST(ListOpSliceDeathTest, BoundsBeyondTheCharactersAreFatal) {
    StrArena text;
    const auto mixed = text.alloc(
        "\xC3\xA9"
        "a");
    const auto ascii = text.alloc("abc");
    // The string has 2 characters in 3 bytes, so the bound 3 fits the byte length and is refused
    // only by counting characters.
    EXPECT_DEATH(slice_list_op_content(L::InsertText{mixed.slice, 0, 2, 0}, 1, 3),
                 "unicode index should be valid");
    EXPECT_DEATH(slice_list_op_content(L::InsertText{ascii.slice, 0, 3, 0}, 2, 4),
                 "unicode index should be valid");
}

TEST(ListOpSlice, OneAtomKindsAreTakenWhole) {
    const ListOpContent ops[] = {
        L::Move{1, {2, 3}, 4},
        L::Set{{2, 3}, VornValue::from_i64(5)},
        L::StyleStart{0, 3, InternalString("bold"), VornValue::from_bool(true), TextStyleInfo(6)},
        L::StyleEnd{},
    };
    for (const auto& op : ops) {
        EXPECT_EQ(op.atom_len(), 1u);
        EXPECT_EQ(slice_list_op_content(op, 0, 1), op) << debug(op);
        EXPECT_DEATH(slice_list_op_content(op, 0, 2), "can only be taken whole") << debug(op);
    }
}

TEST(ListOpDebug, Forms) {
    StrArena text;
    const auto ab = text.alloc("ab");
    // An op id is stored peer first but printed counter first, so {12, 5} reads 5@12. An element
    // id prints in stored order with an L, so {4, 7} reads L4@7.
    const std::pair<ListOpContent, std::string_view> cases[] = {
        {L::Insert{{3, 7}, 5}, "Insert { slice: SliceRange(3..7), pos: 5 }"},
        {L::InsertText{ab.slice, 0, 2, 1},
         "InsertText { slice: \"ab\", unicode_start: 0, unicode_len: 2, pos: 1 }"},
        {L::Delete{{{12, 5}, {3, -2}}},
         "Delete(DeleteSpanWithId { id_start: 5@12, span: DeleteSpan { pos: 3, signed_len: -2 } "
         "})"},
        {L::Move{1, {4, 7}, 3}, "Move { from: 1, elem_id: L4@7, to: 3 }"},
        {L::Set{{4, 7}, VornValue::from_i64(3)}, "Set { elem_id: L4@7, value: I64(3) }"},
        {L::StyleStart{1, 5, InternalString("bold"), VornValue::from_bool(true), TextStyleInfo(6)},
         "StyleStart { start: 1, end: 5, key: InternalString(\"bold\"), value: Bool(true), "
         "info: TextStyleInfo { data: 0b00000110, expand_before: true, expand_after: true } }"},
        {L::StyleEnd{}, "StyleEnd"},
    };
    for (const auto& [op, form] : cases)
        EXPECT_EQ(debug(op), form);
    EXPECT_EQ(debug(TextStyleInfo(1)),
              "TextStyleInfo { data: 0b00000001, expand_before: false, expand_after: false }");
}

}  // namespace
}  // namespace vorn
