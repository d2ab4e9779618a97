// The tracker rope: its two position queries, deleting ranges in and across spans, the
// change read-off and the order of leaves.
#include "vorn/state/richtext/tracker/crdt_rope.h"

#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// A text span of `len` atoms of peer `peer` from counter `counter` (lamport the same), with
// its real_id unless `anonymous`.
FugueSpan make_span(PeerID peer, Counter counter, uint32_t len, Status status = {},
                    bool anonymous = false) {
    // Counter, lamport and text range start at the same number, so make_span(8, 10, 3) covers
    // counters 10 to 12 and text 10..13.
    FugueSpan span{
        {peer, static_cast<Lamport>(counter), counter},
        std::nullopt,
        status,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        RichtextChunk::text(static_cast<uint32_t>(counter), static_cast<uint32_t>(counter) + len)};
    if (!anonymous) span.real_id = CompactId(peer, counter);
    return span;
}

// Spans with either of these statuses keep their place in the rope but add nothing to its length.
constexpr Status kDeleted{false, 1};
constexpr Status kFuture{true, 0};

std::vector<FugueSpan> spans(const CrdtRope& rope) {
    return {rope.tree().begin(), rope.tree().end()};
}

std::vector<LeafIndex> leaves(const CrdtRope& rope) {
    std::vector<LeafIndex> out;
    for (auto it = rope.tree().begin(); it != rope.tree().end(); ++it)
        out.push_back(it.leaf());
    return out;
}

DeleteNotify ignore() {
    return [](const FugueSpan&) {};
}

TEST(CrdtRope, QueriesResolveBoundariesByTheirBias) {
    // By active length, a covers 0 to 3, the deleted span has no width and b covers 3 to 5.
    // Position 3 is therefore a boundary, where find_by_pos stays at the end of a and
    // find_active_at moves past the deleted span to the first atom of b.
    CrdtRope rope;
    const LeafIndex a = rope.push(make_span(1, 0, 3)).leaf;
    const LeafIndex gone = rope.push(make_span(2, 0, 4, kDeleted)).leaf;
    const LeafIndex b = rope.push(make_span(3, 0, 2)).leaf;
    struct Case {
        uint32_t pos;
        BTreeCursor by_pos;
        BTreeCursor active_at;
    };
    const Case cases[] = {
        {0, {a, 0}, {a, 0}},
        {2, {a, 2}, {a, 2}},
        {3, {a, 3}, {b, 0}},
        {4, {b, 1}, {b, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rope.find_by_pos(c.pos)->cursor, c.by_pos) << c.pos;
        const QueryResult at = *rope.find_active_at(c.pos);
        EXPECT_EQ(at.cursor, c.active_at) << c.pos;
        EXPECT_TRUE(at.found) << c.pos;
    }
    // The last active atom is at 4, so there is none at 5, and 6 lies beyond the end of the rope.
    EXPECT_FALSE(rope.find_active_at(5)->found);
    EXPECT_FALSE(rope.find_by_pos(6)->found);
    EXPECT_EQ(rope.compare_leaf_pos(gone, a), std::strong_ordering::greater);
    // An empty rope gives no result at all, in contrast to a result whose found is false.
    EXPECT_FALSE(CrdtRope().find_by_pos(0));
}

TEST(CrdtRope, DeleteInsideASpanCutsItInThree) {
    CrdtRope rope;
    const LeafIndex leaf = rope.push(make_span(kPeerIdMax, 0, 4, {}, true)).leaf;
    // The callback's spans are copied, so they show how a piece looked when it was reported.
    std::vector<FugueSpan> notified;
    // Deletes one atom at position 1, with peer 5 and counter 40 as the target id. The span of 4
    // atoms becomes pieces of 1, 1 and 2.
    const std::vector<SplitRecord> records =
        rope.delete_(5, 40, 1, 1, false, [&](const FugueSpan& s) { notified.push_back(s); });
    const std::vector<FugueSpan> now = spans(rope);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].rle_len(), 1u);
    EXPECT_EQ(now[1].rle_len(), 1u);
    EXPECT_EQ(now[2].rle_len(), 2u);
    EXPECT_TRUE(now[0].is_activated());
    EXPECT_EQ(now[1].status, kDeleted);
    // Only the deleted piece learns its identity, from the target id. The pieces around it stay
    // anonymous.
    EXPECT_EQ(now[1].real_id, CompactId(5, 40));
    EXPECT_FALSE(now[0].real_id);
    EXPECT_FALSE(now[2].real_id);
    EXPECT_TRUE(now[2].is_activated());
    ASSERT_EQ(notified.size(), 1u);
    // The callback runs with the piece as it was before the delete, so it is still active.
    EXPECT_TRUE(notified[0].is_activated());
    EXPECT_EQ(notified[0].id.counter, 1);
    ASSERT_EQ(records.size(), 1u);
    const std::vector<LeafIndex> order = leaves(rope);
    // The record names the new leaves in document order, here the middle and the tail. The front
    // piece stays in the original leaf, so an index held for it remains valid.
    EXPECT_EQ(std::vector(records[0].leaves().begin(), records[0].leaves().end()),
              std::vector(order.begin() + 1, order.end()));
    EXPECT_EQ(order[0], leaf);
    EXPECT_EQ(rope.len(), 3);
    rope.tree().check();
}

// Atoms 0..3 of one insert are active, 4..5 of it already deleted, after `fillers` unrelated
// spans: whether the two share a parent node depends on how many spans come before.
struct RunWithDeletedTail {
    CrdtRope rope;
    LeafIndex active;
    LeafIndex tail;

    explicit RunWithDeletedTail(int fillers) {
        for (int i = 0; i < fillers; ++i)
            rope.push(make_span(100 + i, 0, 1));
        FugueSpan run = make_span(1, 0, 6);
        // Leaves atoms 0 to 3 in run and puts 4 and 5 into deleted, so the two continue one
        // another.
        FugueSpan deleted = run.split(4);
        deleted.status = kDeleted;
        active = rope.push(run).leaf;
        tail = rope.push(deleted).leaf;
        for (int i = 0; i < 20; ++i)
            rope.push(make_span(200 + i, 0, 1));
    }
};

TEST(CrdtRope, ADeletedTailJoinsTheDeletedRestThatFollowsInItsNode) {
    // Both flags must be set by the end, or one branch of the loop body was not exercised by the
    // filler counts tried.
    bool saw_shared = false;
    bool saw_apart = false;
    for (int fillers = 0; fillers < 40; ++fillers) {
        RunWithDeletedTail r(fillers);
        const bool shared = r.rope.tree().same_parent(r.active, r.tail);
        (shared ? saw_shared : saw_apart) = true;
        const size_t before = r.rope.tree().size();
        // The fillers are one atom long, so position fillers + 3 is the run's last active atom,
        // counter 3, right before the deleted tail.
        const std::vector<SplitRecord> records =
            r.rope.delete_(9, 0, static_cast<uint32_t>(fillers) + 3, 1, false, ignore());
        r.rope.tree().check();
        EXPECT_EQ(r.rope.span(r.active).rle_len(), 3u);
        EXPECT_TRUE(r.rope.span(r.active).is_activated());
        ASSERT_EQ(records.size(), 1u);
        // One leaf is recorded in both cases, and it is the leaf that now holds the deleted atom.
        ASSERT_EQ(records[0].leaves().size(), 1u);
        const LeafIndex holder = records[0].leaves()[0];
        if (shared) {
            // Atom 3 is put at the front of the existing tail, so the tree does not grow and the
            // tail covers counters 3 to 5.
            EXPECT_EQ(r.rope.tree().size(), before) << fillers;
            EXPECT_EQ(holder, r.tail) << fillers;
            const FugueSpan& joined = r.rope.span(r.tail);
            EXPECT_EQ(joined.id.counter, 3);
            EXPECT_EQ(joined.rle_len(), 3u);
            EXPECT_EQ(joined.real_id, CompactId(1, 3));
            // The tail now begins one atom earlier, so its left origin is the atom before 3 in the
            // same insert.
            EXPECT_EQ(joined.origin_left, CompactId(1, 2));
            EXPECT_EQ(joined.status, kDeleted);
        } else {
            // With the tail in another node the atom is not joined to it but gets a leaf of its
            // own, although the two would continue.
            EXPECT_EQ(r.rope.tree().size(), before + 1) << fillers;
            EXPECT_NE(holder, r.tail) << fillers;
            EXPECT_EQ(r.rope.span(holder).id.counter, 3);
            EXPECT_EQ(r.rope.span(holder).status, kDeleted);
        }
    }
    EXPECT_TRUE(saw_shared);
    EXPECT_TRUE(saw_apart);
}

TEST(CrdtRope, AKeptTailTakesANewLeafBeforeADeletedSpan) {
    RunWithDeletedTail r(0);
    // Deletes atom 0. What has to move out of the leaf is the active rest, atoms 1 to 3, and it
    // cannot join the tail because their statuses differ.
    const std::vector<SplitRecord> records = r.rope.delete_(9, 0, 0, 1, false, ignore());
    // The original leaf keeps the front of the span, here the deleted atom.
    EXPECT_EQ(r.rope.span(r.active).rle_len(), 1u);
    EXPECT_EQ(r.rope.span(r.active).status, kDeleted);
    ASSERT_EQ(records.size(), 1u);
    const LeafIndex kept = records[0].leaves()[0];
    EXPECT_NE(kept, r.tail);
    EXPECT_EQ(r.rope.span(kept).id.counter, 1);
    EXPECT_EQ(r.rope.span(kept).rle_len(), 3u);
    EXPECT_TRUE(r.rope.span(kept).is_activated());
    // The new leaf must come directly before the tail, or the atoms of the insert would be out of
    // order.
    EXPECT_EQ(r.rope.tree().next_leaf(kept), r.tail);
}

// Each atom takes the target counter of its own position, and since those continue, the
// pieces deleted from the end backwards join into one span.
TEST(CrdtRope, AReversedDeleteGoesFromTheLastAtom) {
    CrdtRope rope;
    rope.push(make_span(kPeerIdMax, 0, 8, {}, true));
    std::vector<Counter> notified;
    // Covers positions 2 to 4 and takes the last one first, so the callback sees the counters 4,
    // 3, 2, one atom at a time.
    rope.delete_(5, 40, 2, 3, true, [&](const FugueSpan& s) { notified.push_back(s.id.counter); });
    EXPECT_EQ(notified, (std::vector<Counter>{4, 3, 2}));
    std::vector<FugueSpan> deleted;
    for (const FugueSpan& s : spans(rope))
        if (!s.is_activated()) deleted.push_back(s);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].id.counter, 2);
    EXPECT_EQ(deleted[0].rle_len(), 3u);
    // The atoms at 2, 3 and 4 get the target counters 40, 41 and 42. If the counters followed the
    // order of deletion instead, the pieces would not continue and could not join.
    EXPECT_EQ(deleted[0].real_id, CompactId(5, 40));
    EXPECT_EQ(rope.len(), 5);
    // Kept atoms 0 and 1, the joined deleted span, and kept atoms 5 to 7.
    EXPECT_EQ(rope.tree().size(), 3u);
}

TEST(CrdtRope, AForwardDeleteAcrossSpansPassesDeletedOnes) {
    CrdtRope rope;
    rope.push(make_span(1, 0, 2, {}, true));
    rope.push(make_span(2, 0, 5, kDeleted, true));
    rope.push(make_span(3, 0, 1, {}, true));
    rope.push(make_span(4, 0, 2));
    std::vector<PeerID> notified;
    // Three active atoms from position 0 are both atoms of peer 1 and the one of peer 3. The
    // deleted span between them is stepped over and uses up none of the length.
    const std::vector<SplitRecord> records = rope.delete_(
        6, 10, 0, 3, false, [&](const FugueSpan& s) { notified.push_back(s.id.peer); });
    // The range begins and ends on span boundaries, so nothing is split and there is nothing to
    // record.
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(notified, (std::vector<PeerID>{1, 3}));
    const std::vector<FugueSpan> now = spans(rope);
    EXPECT_EQ(now[0].real_id, CompactId(6, 10));
    EXPECT_FALSE(now[1].real_id);
    EXPECT_EQ(now[1].status, kDeleted);
    // The first span took target counters 10 and 11. The span passed over took none, so this one
    // gets 12.
    EXPECT_EQ(now[2].real_id, CompactId(6, 12));
    EXPECT_EQ(now[2].status, kDeleted);
    EXPECT_EQ(rope.len(), 2);
}

TEST(CrdtRope, ADeleteAcrossSpansSplitsBothEnds) {
    CrdtRope rope;
    const LeafIndex first = rope.push(make_span(1, 0, 4)).leaf;
    rope.push(make_span(2, 0, 2));
    const LeafIndex last = rope.push(make_span(3, 0, 4)).leaf;
    // Positions 2 to 6 are the last two atoms of the first span, all of the second and the first
    // atom of the third.
    const std::vector<SplitRecord> records = rope.delete_(0, 0, 2, 5, false, ignore());
    rope.tree().check();
    ASSERT_EQ(records.size(), 1u);
    // One split puts the last span's three kept atoms into a new leaf, the other the first span's
    // two deleted atoms. In both the front piece stays in the old leaf.
    ASSERT_EQ(records[0].leaves().size(), 2u);
    // The end's split comes first, then the start's.
    EXPECT_EQ(rope.tree().prev_leaf(records[0].leaves()[0]), last);
    EXPECT_EQ(rope.tree().prev_leaf(records[0].leaves()[1]), first);
    std::vector<std::pair<uint32_t, bool>> shape;
    for (const FugueSpan& s : spans(rope))
        shape.emplace_back(s.rle_len(), s.is_activated());
    EXPECT_EQ(shape, (std::vector<std::pair<uint32_t, bool>>{
                         {2, true}, {2, false}, {2, false}, {1, false}, {3, true}}));
    EXPECT_EQ(rope.len(), 5);
}

TEST(CrdtRopeDeathTest, DeletesStayOnActiveAtoms) {
    CrdtRope rope;
    rope.push(make_span(1, 0, 2));
    rope.push(make_span(2, 0, 2, kDeleted));
    // Position 1 is the last active atom. The second atom asked for would have to come from the
    // deleted span, which offers none, so the delete stops the program.
    EXPECT_DEATH(rope.delete_(0, 0, 1, 2, false, ignore()), "runs past the end");
}

TEST(CrdtRope, NotifyCallbacksRecordIdsAndDirections) {
    const FugueSpan piece = make_span(8, 10, 3);
    std::vector<IdSpan> forward;
    record_deleted_span(false, forward, piece);
    // A forward span is half open: 10 to 13 stands for the counters 10, 11 and 12.
    EXPECT_EQ(forward, (std::vector<IdSpan>{{8, {10, 13}}}));
    std::vector<IdSpan> backward;
    record_deleted_span(true, backward, piece);
    // The same three atoms in reverse start at 12 and end before 9, so the end lies one below the
    // first counter.
    EXPECT_EQ(backward, (std::vector<IdSpan>{{8, {12, 9}}}));
    // Starts out filled, to show that the capture replaces an earlier id with the first id of the
    // piece.
    std::optional<ID> slot = ID{1, 1};
    capture_deleted_id(slot, piece);
    EXPECT_EQ(slot, (ID{8, 10}));
}

std::vector<CrdtRopeDelta> read_off(const CrdtRope& rope) {
    std::vector<CrdtRopeDelta> out;
    CrdtRopeDiffIter iter = rope.get_diff();
    while (std::optional<CrdtRopeDelta> item = iter.next())
        out.push_back(*item);
    // After it has run out, the iterator must keep returning nothing when asked again.
    EXPECT_FALSE(iter.next());
    return out;
}

TEST(CrdtRope, ReadOffRetainsUpToEachChange) {
    CrdtRope rope;
    rope.push(make_span(1, 0, 5));
    // status is the state from which the change starts and diff_status the one it leads to. This
    // span goes from not yet present to active, so it reads off as an insert.
    FugueSpan back = make_span(2, 0, 3, kFuture);
    back.diff_status = Status{};
    rope.push(back);
    rope.push(make_span(3, 0, 4));
    // Active turned into deleted, which reads off as a delete of 2.
    FugueSpan gone = make_span(4, 0, 2);
    gone.diff_status = kDeleted;
    rope.push(gone);
    FugueSpan same = make_span(5, 0, 3);
    same.diff_status = Status{false, 0};  // changed and changed back
    rope.push(same);
    // A placeholder that becomes active again: the insert takes its id from real_id, and its
    // lamport is reported as absent.
    FugueSpan placeholder = make_span(kPeerIdMax, 0, 2, kDeleted, true);
    placeholder.real_id = CompactId(6, 7);
    placeholder.diff_status = Status{};
    rope.push(placeholder);
    // The length goes by status alone: 5 + 4 + 2 + 3 = 14. The second number counts the four spans
    // that have a diff_status, including the one whose change cancels out.
    EXPECT_EQ(rope.tree().root_cache(), (CrdtRopeCache{14, 4}));
    // The span that was changed back appears as the plain Retain of 3.
    const std::vector<CrdtRopeDelta> want = {
        CrdtRopeRetain{5}, CrdtRopeInsert{RichtextChunk::text(0, 3), {2, 0}, 0},
        CrdtRopeRetain{4}, CrdtRopeDelete{2},
        CrdtRopeRetain{3}, CrdtRopeInsert{RichtextChunk::text(0, 2), {6, 7}, std::nullopt},
    };
    EXPECT_EQ(read_off(rope), want);
    EXPECT_EQ(debug(want[1]),
              "Insert { content: RichtextChunk { value: Text(0..3) }, id: 0@2, lamport: Some(0) }");
    EXPECT_EQ(debug(want[0]), "Retain(5)");

    // Drops the pending statuses without carrying them out, so the length stays 14. Applying them
    // would have given 14 + 3 - 2 + 2 = 17.
    rope.clear_diff_status();
    EXPECT_EQ(rope.tree().root_cache(), (CrdtRopeCache{14, 0}));
    EXPECT_TRUE(read_off(rope).empty());
    rope.tree().check();
}

TEST(CrdtRopeDeathTest, AnInsertedSpanNeedsItsIdentity) {
    CrdtRope rope;
    // Becoming active makes this span an insert, which has to name its id. An anonymous span has
    // none, so the read-off stops the program.
    FugueSpan back = make_span(2, 0, 3, kFuture, true);
    back.diff_status = Status{};
    rope.push(back);
    EXPECT_DEATH(read_off(rope), "has no real_id");
}

TEST(CrdtRope, LeavesCompareInDocumentOrderWithAbsentAtTheEnd) {
    CrdtRope rope;
    // Filled in push order, so an index into at is the document position that the comparisons have
    // to reproduce.
    std::vector<LeafIndex> at;
    for (PeerID peer = 0; peer < 60; ++peer)
        at.push_back(rope.push(make_span(peer, 0, 1)).leaf);
    EXPECT_EQ(rope.compare_leaf_pos(at[3], at[50]), std::strong_ordering::less);
    EXPECT_EQ(rope.compare_leaf_pos(at[50], at[3]), std::strong_ordering::greater);
    EXPECT_EQ(rope.compare_leaf_pos(at[7], at[7]), std::strong_ordering::equal);
    // An absent leaf stands for the end of the document and sorts even after the last real leaf,
    // from either side of the comparison.
    EXPECT_EQ(rope.compare_leaf_pos(std::nullopt, at[59]), std::strong_ordering::greater);
    EXPECT_EQ(rope.compare_leaf_pos(at[59], std::nullopt), std::strong_ordering::less);
    EXPECT_EQ(rope.compare_leaf_pos(std::nullopt, std::nullopt), std::strong_ordering::equal);
}

}  // namespace
}  // namespace vorn
