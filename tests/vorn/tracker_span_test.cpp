// Cutting and joining the tracker's spans and their content chunks.
#include <gtest/gtest.h>

#include "vorn/state/richtext/tracker/crdt_rope.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using Chunk = RichtextChunk;

TEST(TrackerSpan, SliceTakesTheAtomsOfARange) {
    struct Case {
        const char* name;
        Chunk chunk;
        uint32_t from;
        uint32_t to;
        Chunk want;
    };
    // Offsets count from the chunk's start: atoms 1 to 3 of text positions 3 to 7 are positions 4
    // to 6. Unknown content has no positions, so just the length 5 - 2 = 3 is left.
    const Case cases[] = {
        {"text", Chunk::text(3, 7), 1, 3, Chunk::text(4, 6)},
        {"whole text", Chunk::text(3, 7), 0, 4, Chunk::text(3, 7)},
        {"empty end of text", Chunk::text(3, 7), 4, 4, Chunk::text(7, 7)},
        {"unknown", Chunk::unknown(10), 2, 5, Chunk::unknown(3)},
        {"style anchor", Chunk::style_anchor(4, AnchorType::End), 0, 1,
         Chunk::style_anchor(4, AnchorType::End)},
        {"move anchor", Chunk::move_anchor(), 0, 1, Chunk::move_anchor()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chunk.slice(c.from, c.to), c.want) << c.name;
}

TEST(TrackerSpanDeathTest, SlicesStayInsideTheChunk) {
    // The expected message is a regular expression, so its parentheses are escaped. The range 1 to
    // 5 asks for 4 atoms of a chunk that has 3.
    EXPECT_DEATH(Chunk::unknown(3).slice(1, 5),
                 "assertion failed: range.len\\(\\) <= self.len\\(\\)");
    EXPECT_DEATH(Chunk::text(0, 3).slice(2, 4),
                 "assertion failed: range.len\\(\\) <= self.len\\(\\)");
    // An anchor is a single atom, so 0 to 1 is the one range it accepts: a longer range and an
    // empty one both die.
    EXPECT_DEATH(Chunk::move_anchor().slice(0, 2), "only sliced whole");
    EXPECT_DEATH(Chunk::style_anchor(1, AnchorType::Start).slice(0, 0), "only sliced whole");
}

TEST(TrackerSpanDeathTest, OnlyChunksOfOneKindJoin) {
    EXPECT_DEATH(Chunk::text(0, 2).merge_right(Chunk::unknown(2)), "different kinds");
    // Being of the same kind is not enough for anchors: two move anchors do not join either, as
    // each is one atom with a move of its own.
    EXPECT_DEATH(Chunk::move_anchor().merge_left(Chunk::move_anchor()), "different kinds");
}

// The two origins differ, and so do the two statuses, so a split or merge that loses or swaps one
// of them shows up in the comparisons.
FugueSpan five_atoms() {
    return {{7, 20, 10},     CompactId(7, 10), {false, 1},           Status{true, 0},
            CompactId(3, 2), CompactId(4, 9),  Chunk::text(100, 105)};
}

TEST(TrackerSpan, SplitThenMergeGivesTheSpanBack) {
    const FugueSpan whole = five_atoms();
    FugueSpan left = whole;
    const FugueSpan right = left.split(2);
    EXPECT_EQ(left.rle_len(), 2u);
    EXPECT_EQ(right.rle_len(), 3u);
    EXPECT_EQ(left.id, whole.id);
    EXPECT_EQ(left.origin_left, whole.origin_left);
    EXPECT_EQ(left.content, Chunk::text(100, 102));
    // Lamport and counter both advance by the split offset: 20 + 2 and 10 + 2. The right part's
    // left origin becomes the atom just before it, counter 11, the last one of the left part,
    // while its right origin is kept.
    EXPECT_EQ(right.id, (IdFull{7, 22, 12}));
    EXPECT_EQ(right.real_id, CompactId(7, 12));
    EXPECT_EQ(right.origin_left, CompactId(7, 11));
    EXPECT_EQ(right.origin_right, whole.origin_right);
    EXPECT_EQ(right.status, whole.status);
    EXPECT_EQ(right.diff_status, whole.diff_status);
    EXPECT_EQ(right.content, Chunk::text(102, 105));

    // Both directions must restore the whole. Merging to the left also has to move the id, the
    // real id and the left origin back to those of the front part.
    ASSERT_TRUE(left.can_merge(right));
    FugueSpan appended = left;
    appended.merge_right(right);
    EXPECT_EQ(debug(appended), debug(whole));
    FugueSpan prepended = right;
    prepended.merge_left(left);
    EXPECT_EQ(debug(prepended), debug(whole));
}

TEST(TrackerSpan, SplitWithoutRealIdKeepsNone) {
    FugueSpan span = five_atoms();
    span.real_id.reset();
    span.content = Chunk::unknown(5);
    const FugueSpan right = span.split(4);
    EXPECT_FALSE(right.real_id);
    EXPECT_EQ(right.content, Chunk::unknown(1));
    EXPECT_EQ(span.content, Chunk::unknown(4));
}

TEST(TrackerSpanDeathTest, SplitsFallStrictlyInside) {
    FugueSpan span = five_atoms();
    // A cut at 0 or at the full length 5 would leave one part with no atoms.
    EXPECT_DEATH(span.split(0), "split strictly inside");
    EXPECT_DEATH(span.split(5), "split strictly inside");
}

// The rope places spans by the merge rule: at the front of a span that can take the new one,
// at the end of one that it continues, else in a leaf of its own.
TEST(TrackerSpan, RopeInsertMergesAtEitherEdge) {
    FugueSpan whole = five_atoms();
    whole.diff_status.reset();
    FugueSpan front = whole;
    FugueSpan back = front.split(2);

    CrdtRope rope;
    // The back part goes in first, so that the front part, placed at its cursor, has to be joined
    // to the front of an existing span. That span then starts at the front part's id, in the same
    // leaf.
    const BTreeCursor at = rope.push(back);
    const InsertResult merged = rope.insert_at(at, front);
    EXPECT_EQ(merged.cursor, at);
    EXPECT_FALSE(merged.split_off);
    EXPECT_EQ(rope.tree().size(), 1u);
    EXPECT_EQ(rope.span(at.leaf).id, whole.id);
    EXPECT_EQ(rope.len(), 0);  // deleted once

    CrdtRope appended;
    const BTreeCursor first = appended.push(front);
    const BTreeCursor after = appended.push(back);
    // The cursor points to where the pushed atoms begin inside the joined leaf, after the 2 atoms
    // of the front part.
    EXPECT_EQ(after, (BTreeCursor{first.leaf, 2}));
    EXPECT_EQ(debug(appended.span(first.leaf)), debug(whole));

    // A span of another peer goes between the two parts of the one it splits.
    FugueSpan other = five_atoms();
    // A different peer breaks the run of ids, so this span cannot join its neighbours and the leaf
    // must be cut at offset 3. The tail then starts at lamport 20 + 3 and counter 10 + 3.
    other.id = {9, 0, 0};
    other.real_id = CompactId(9, 0);
    const InsertResult inside = appended.insert_at({first.leaf, 3}, other);
    ASSERT_TRUE(inside.split_off);
    EXPECT_EQ(appended.span(first.leaf).rle_len(), 3u);
    EXPECT_EQ(appended.span(*inside.split_off).id, (IdFull{7, 23, 13}));
    // Document order is the head of the cut span, the new span, then the tail.
    EXPECT_EQ(appended.tree().next_leaf(inside.cursor.leaf), inside.split_off);
    appended.tree().check();
}

}  // namespace
}  // namespace vorn
