// Moving a tracker between versions: batches of status updates, delete counts, future spans,
// and deletes recorded backwards.
#include <gtest/gtest.h>

#include "tracker_test_support.h"

namespace vorn::tracker_test {
namespace PENLOFT_FILE_LOCAL {

// Checks how a tracker moves between versions by changing the status of its spans instead of
// removing them. A span's status says whether it is future, meaning outside the version, and how
// many deletes cover it. With `false`, `checkout` and `update_spans` change that status; with
// `true` they leave it in place and record the target in `diff_status`, from which `get_diff`
// reads the change. The `FiveAtoms` tests drive `update_spans` directly, while the others go
// through `checkout` on small or random histories.
std::string spans_of(const Tracker& tracker) {
    return debug(std::vector(tracker.rope().tree().begin(), tracker.rope().tree().end()));
}

TEST(TrackerCheckout, ToTheCurrentVersionChangesNothing) {
    std::mt19937 rng(3);
    History h = random_history(rng, 15, true);
    Tracker tracker = replay(h.ops(), random_causal_order(h.ops(), rng));
    const std::string before = spans_of(tracker);
    tracker.checkout(tracker.current_vv(), false);
    EXPECT_EQ(spans_of(tracker), before);
    tracker.checkout(tracker.current_vv(), true);
    // The dump includes each span's `diff_status`, so equality here also shows that no span was
    // given a recorded change.
    EXPECT_EQ(spans_of(tracker), before);
    EXPECT_EQ(tracker.rope().tree().root_cache().changed_num, 0);
    EXPECT_FALSE(tracker.get_diff().next());
}

// One insert of five atoms in one leaf, and updates that cut it.
struct FiveAtoms : ::testing::Test {
    Tracker tracker;
    LeafIndex leaf;

    FiveAtoms() {
        tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 5));
        // Taken while all five atoms lie in one span. The tests pass this leaf with every update,
        // even where the updates cut the span into pieces.
        leaf = *tracker.id_to_cursor().get_insert({1, 0});
    }
    std::vector<std::pair<uint32_t, Status>> shape() const {
        std::vector<std::pair<uint32_t, Status>> out;
        // Skips the placeholder, which has a peer of its own, and lists the pieces in rope order.
        for (const FugueSpan& span : tracker.rope().tree())
            if (span.id.peer == 1) out.emplace_back(span.rle_len(), span.status);
        return out;
    }
};

TEST_F(FiveAtoms, UpdatesOnOneLeafCutItOnceAtTheirEdges) {
    // Each update names a leaf, the ids it covers, and a change to the delete count and the future
    // flag. The two meet at counter 2, so one cut gives two pieces, although the right-hand update
    // is listed first.
    tracker.update_spans({{leaf, {1, {2, 5}}, {1, FutureChange::Unchanged}},
                          {leaf, {1, {0, 2}}, {0, FutureChange::SetTrue}}},
                         false);
    EXPECT_EQ(shape(), (std::vector<std::pair<uint32_t, Status>>{{2, {true, 0}}, {3, {false, 1}}}));
    // The left piece keeps the old leaf and the right one gets a new leaf, so the id index must
    // now send counters 2 to 4 there; a stale entry would make later updates miss their span.
    const LeafIndex right = *tracker.id_to_cursor().get_insert({1, 2});
    EXPECT_NE(right, leaf);
    EXPECT_EQ(tracker.id_to_cursor().get_insert({1, 4}), right);
    EXPECT_EQ(tracker.id_to_cursor().get_insert({1, 1}), leaf);
    tracker.rope().tree().check();
}

TEST_F(FiveAtoms, PiecesWithEqualChangesMergeBack) {
    // Both halves end with the same status, one delete each, so they become a single span of five
    // again, still in the old leaf.
    tracker.update_spans({{leaf, {1, {2, 5}}, {1, FutureChange::Unchanged}},
                          {leaf, {1, {0, 2}}, {1, FutureChange::Unchanged}}},
                         false);
    EXPECT_EQ(shape(), (std::vector<std::pair<uint32_t, Status>>{{5, {false, 1}}}));
    EXPECT_EQ(tracker.id_to_cursor().get_insert({1, 4}), leaf);
}

TEST_F(FiveAtoms, OverlappingUpdatesAddUpPerPiece) {
    // Per atom the delete counts are 0, 1, 1, 2, 1: atom 3 lies in both ranges. The last update
    // covers all five atoms, so atom 0 gets a recorded status too, though it equals its current
    // one. That makes four pieces, of lengths 1, 2, 1 and 1.
    tracker.update_spans({{leaf, {1, {1, 4}}, {1, FutureChange::Unchanged}},
                          {leaf, {1, {3, 5}}, {1, FutureChange::Unchanged}},
                          {leaf, {1, {0, 5}}, {0, FutureChange::SetFalse}}},
                         true);
    std::vector<std::pair<uint32_t, std::optional<Status>>> got;
    for (const FugueSpan& span : tracker.rope().tree())
        if (span.id.peer == 1) got.emplace_back(span.rle_len(), span.diff_status);
    EXPECT_EQ(got,
              (std::vector<std::pair<uint32_t, std::optional<Status>>>{{1, Status{false, 0}},
                                                                       {2, Status{false, 1}},
                                                                       {1, Status{false, 2}},
                                                                       {1, Status{false, 1}}}));
    EXPECT_EQ(tracker.rope().len(), Tracker::kPlaceholderLen + 5);  // positions keep `status`
    EXPECT_EQ(tracker.rope().tree().root_cache().changed_num, 4);
}

TEST_F(FiveAtoms, AnUpdateOutsideItsSpanIsFatal) {
    // Counter 5 is past the five atoms held by the leaf, and the next case names the wrong peer. A
    // death test runs its statement in a child process, so the fixture is still whole for the
    // second case.
    EXPECT_DEATH(tracker.update_spans({{leaf, {1, {3, 6}}, {}}}, false), "outside its span");
    EXPECT_DEATH(tracker.update_spans({{leaf, {2, {0, 1}}, {}}}, false), "outside its span");
}

TEST(TrackerCheckout, RetreatingAnInsertAndItsDeleteLeavesItFutureAndUndeleted) {
    Tracker tracker;
    tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 3));
    // The delete is an op of three counters, 3 to 5, so version 3 of peer 1 holds the insert alone
    // and version 6 holds both.
    tracker.delete_({1, 3}, {1, 0}, 0, 3, false);
    tracker.checkout({}, false);
    std::vector<Status> statuses;
    for (const FugueSpan& span : tracker.rope().tree())
        if (span.id.peer == 1) statuses.push_back(span.status);
    // The delete count has to go back to zero along with the insert; left at one, the atoms would
    // stay hidden at version 3 below.
    EXPECT_EQ(statuses, (std::vector<Status>{{true, 0}}));
    tracker.checkout(vv({{1, 3}}), false);
    EXPECT_EQ(visible_text(tracker), "abc");
    tracker.checkout(vv({{1, 6}}), false);
    EXPECT_EQ(visible_text(tracker), "");
}

// Two peers delete one atom concurrently: it stays deleted while either delete is in the
// version, and a change between two versions that both lack it reports nothing.
TEST(TrackerCheckout, DeletesAreCounted) {
    History h;
    const VersionVector base = h.insert(1, {}, 0, 3).after();
    const VersionVector one = h.erase(2, base, 1, 1).after();
    const VersionVector other = h.erase(3, base, 1, 1).after();
    VersionVector both = one;
    vv_merge(both, other);
    Tracker tracker = replay(h.ops(), {0, 1, 2});
    // Finds the span that starts at atom b. The -1 marks a missing span, which differs from a
    // count of zero; b therefore has to remain a piece of its own even when nothing deletes it.
    auto times = [&] {
        for (const FugueSpan& span : tracker.rope().tree())
            if (span.id.peer == 1 && span.content.start() == 1) return span.status.delete_times;
        return int16_t{-1};
    };
    tracker.checkout(both, false);
    EXPECT_EQ(times(), 2);
    tracker.checkout(other, false);
    EXPECT_EQ(times(), 1);
    EXPECT_EQ(visible_text(tracker), "ac");
    tracker.checkout(base, false);
    EXPECT_EQ(times(), 0);
    EXPECT_EQ(visible_text(tracker), "abc");

    tracker.checkout(both, false);
    // The recorded count is 1 against a current count of 2. The span counts as changed, but b is
    // hidden on both sides, so the diff has nothing to report.
    tracker.checkout(one, true);
    EXPECT_FALSE(tracker.get_diff().next());
    EXPECT_EQ(tracker.rope().tree().root_cache().changed_num, 1);
}

// A delete recorded backwards goes and comes back atom for atom like a forward one.
TEST(TrackerCheckout, BackwardDeletesRetreatLikeForwardOnes) {
    for (const bool reversed : {false, true}) {
        History h;
        const VersionVector base = h.insert(1, {}, 0, 6).after();
        // Removes b, c, d and e; reversed, the op's first counter deletes e and its last deletes
        // b.
        const VersionVector gone = h.erase(2, base, 1, 4, reversed).after();
        Tracker tracker = replay(h.ops(), {0, 1});
        EXPECT_EQ(visible_text(tracker), "af") << reversed;
        tracker.checkout(base, false);
        EXPECT_EQ(visible_text(tracker), "abcdef") << reversed;
        // Stops halfway through the delete. Its first two counters took b and c going forward,
        // leaving "adef", or e and d going backward, leaving "abcf".
        tracker.checkout(vv({{1, 6}, {2, 2}}), false);
        EXPECT_EQ(visible_text(tracker), reversed ? "abcf" : "adef") << reversed;
        tracker.checkout(gone, false);
        EXPECT_EQ(visible_text(tracker), "af") << reversed;
        // The diff runs from the current version to the recorded one, so the tracker goes back to
        // `base` first to have four deletes to report.
        tracker.checkout(base, false);
        tracker.checkout(gone, true);
        std::vector<CrdtRopeDelta> delta;
        CrdtRopeDiffIter iter = tracker.get_diff();
        while (std::optional<CrdtRopeDelta> item = iter.next())
            delta.push_back(*item);
        uint64_t deleted = 0;
        // Lengths are summed because the four deleted atoms may come as more than one item.
        for (const CrdtRopeDelta& item : delta)
            if (const auto* del = std::get_if<CrdtRopeDelete>(&item)) deleted += del->len;
        EXPECT_EQ(deleted, 4u) << reversed;
        EXPECT_EQ(delta.front(), CrdtRopeDelta(CrdtRopeRetain{1})) << reversed;
    }
}

// Spans of ops outside the version are future: they take no positions, and an insert made
// there goes among them by the Fugue rule.
TEST(TrackerCheckout, FutureSpansTakeNoPositions) {
    Tracker tracker;
    tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 2));  // a b
    tracker.insert({2, 2, 0}, 1, RichtextChunk::text(2, 4));  // c d between
    tracker.checkout(vv({{1, 2}}), false);
    EXPECT_EQ(visible_text(tracker), "ab");
    // b is at position 1 as if c and d were absent. The future c gets the position where it would
    // stand, with false because it is not shown.
    EXPECT_EQ(tracker.position_of_id(1, 1), (IdPosition{1, true}));
    EXPECT_EQ(tracker.position_of_id(2, 0), (IdPosition{1, false}));
    // Position 1 is counted without c and d, so e competes with them for the place between a and
    // b. Peer 2 goes before peer 3, which gives "acdeb".
    tracker.insert({3, 2, 0}, 1, RichtextChunk::text(4, 5));  // e, concurrent with c d
    tracker.checkout(vv({{1, 2}, {2, 2}, {3, 1}}), false);
    EXPECT_EQ(visible_text(tracker), "acdeb");
    // `applied_vv` covers every op the tracker has taken in.
    EXPECT_EQ(tracker.applied_vv(), vv({{1, 2}, {2, 2}, {3, 1}}));
}

}  // namespace
}  // namespace vorn::tracker_test
