// Inserts and deletes applied to a tracker: the Fugue order of concurrent inserts whatever the
// order they arrive in, ops applied twice or in part, and the placeholder.
#include <gtest/gtest.h>

#include "tracker_test_support.h"

namespace vorn::tracker_test {
namespace PENLOFT_FILE_LOCAL {

// Checks where a tracker places inserted atoms and what it records for inserts and deletes. A new
// tracker holds one long placeholder span, and ops are laid in before or inside it at positions
// counted over the active atoms. The scenario test builds small histories, replays each in every
// causal order and expects one result. The other tests call `insert` and `delete_` directly and
// check the spans, the index from ids to spans, and the two versions: `applied_vv` for ops taken
// in, `current_vv` for where the tracker stands.
TEST(TrackerInsert, ANewTrackerHoldsOnlyThePlaceholder) {
    const Tracker tracker;
    ASSERT_EQ(tracker.rope().tree().size(), 1u);
    EXPECT_EQ(debug(*tracker.rope().tree().begin()),
              "FugueSpan { id: IdFull { peer: 18446744073709551615, lamport: 0, counter: 0 }, "
              "real_id: None, status: Status { future: false, delete_times: 0 }, "
              "diff_status: None, origin_left: None, origin_right: None, "
              "content: RichtextChunk { value: Unknown(1073741823) } }");
    ASSERT_EQ(tracker.id_to_cursor().entries(kPeerIdMax).size(), 1u);
    EXPECT_EQ(id_cursor_len(tracker.id_to_cursor().entries(kPeerIdMax)[0].cursor), 1073741823u);
    // The placeholder is indexed under its own peer but is no op, so neither version counts it.
    EXPECT_TRUE(tracker.applied_vv().empty());
    EXPECT_TRUE(tracker.current_vv().empty());
    EXPECT_EQ(tracker.rope().len(), 1073741823);
}

// Each scenario lists its ops and the atoms it should end with; every causal order of the ops
// must give that order.
struct Scenario {
    const char* name;
    // Fills the history. Each op names its peer, the version it was made at, a position in the
    // list as seen at that version, and a length.
    std::function<void(History&)> make;
    // Ids of the visible atoms in order; deleted atoms are left out.
    std::vector<ID> want;
};

TEST(TrackerInsert, ConcurrentInsertsTakeTheirFugueOrderInEveryArrivalOrder) {
    const Scenario scenarios[] = {
        {"two peers at one place: the smaller peer first",
         [](History& h) {
             h.insert(1, {}, 0, 2);  // a b
             h.insert(3, vv({{1, 2}}), 1, 1);
             // Peer 2 is recorded after peer 3 at the same place, yet its atom must come first:
             // the peer decides, not the order of recording.
             h.insert(2, vv({{1, 2}}), 1, 1);
         },
         {{1, 0}, {2, 0}, {3, 0}, {1, 1}}},
        {"one peer saw the other's atoms, one did not",
         [](History& h) {
             h.insert(1, {}, 0, 2);
             h.insert(2, vv({{1, 2}}), 1, 1);  // x between a and b
             h.insert(3, vv({{1, 2}}), 1, 1);  // y between a and b
         },
         {{1, 0}, {2, 0}, {3, 0}, {1, 1}}},
        {"descendants stay with their sibling",
         [](History& h) {
             h.insert(5, {}, 0, 2);                    // a b
             h.insert(1, vv({{5, 2}}), 1, 1);          // x after a
             // z was typed with x in view and y unknown, so its left origin is x. It stays
             // directly behind x and ahead of y, even though peer 4 is larger than peer 3.
             h.insert(4, vv({{5, 2}, {1, 1}}), 2, 1);  // z after x
             h.insert(3, vv({{5, 2}}), 1, 1);          // y after a
         },
         {{5, 0}, {1, 0}, {4, 0}, {3, 0}, {5, 1}}},
        {"a sibling whose right origin comes first is passed over",
         [](History& h) {
             h.insert(5, {}, 0, 1);            // a
             h.insert(5, vv({{5, 1}}), 1, 1);  // b after a
             h.insert(2, vv({{5, 2}}), 1, 1);  // x between a and b
             // y was typed without b in view, so it competes with b for the place after a, and
             // peer 3 goes before peer 5. x was typed against b and stays next to it, which puts y
             // before x although peer 2 is the smaller.
             h.insert(3, vv({{5, 1}}), 1, 1);  // y after a, without b
         },
         {{5, 0}, {3, 0}, {2, 0}, {5, 1}}},
        {"runs typed at one place do not interleave",
         [](History& h) {
             h.insert(1, {}, 0, 1);
             // Each atom is typed at a version holding the peer's own earlier atoms and none of
             // peer 3's, so each follows the one before it. The whole run then sorts as a unit.
             for (Counter i = 0; i < 3; ++i)
                 h.insert(2, vv({{1, 1}, {2, i}}), 1 + static_cast<uint32_t>(i), 1);
             for (Counter i = 0; i < 3; ++i)
                 h.insert(3, vv({{1, 1}, {3, i}}), 1 + static_cast<uint32_t>(i), 1);
         },
         {{1, 0}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}, {3, 2}}},
        {"at the start and the end",
         [](History& h) {
             h.insert(1, {}, 0, 1);
             h.insert(3, vv({{1, 1}}), 0, 1);
             h.insert(2, vv({{1, 1}}), 0, 1);
             // At this version the list is peer 3's own first atom and peer 1's atom, so position
             // 2 is the end; peer 2's atoms are not counted.
             h.insert(3, vv({{1, 1}, {3, 1}}), 2, 1);
             h.insert(2, vv({{1, 1}, {2, 1}}), 2, 1);
         },
         {{2, 0}, {3, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"inside a run another peer deletes",
         [](History& h) {
             h.insert(1, {}, 0, 4);
             h.erase(2, vv({{1, 4}}), 1, 2);
             // Position 2 lies between the two atoms that peer 2 deletes concurrently. The new
             // atom outlives its neighbours and ends between atoms 0 and 3.
             h.insert(3, vv({{1, 4}}), 2, 1);
         },
         {{1, 0}, {3, 0}, {1, 3}}},
    };
    for (const Scenario& s : scenarios) {
        History h;
        s.make(h);
        size_t orders = 0;
        for_each_causal_order(h.ops(), [&](const std::vector<size_t>& order) {
            Tracker tracker = replay(h.ops(), order);
            // A replay need not end at the full version, so the tracker is moved there before its
            // atoms are read.
            tracker.checkout(h.all(), false);
            std::vector<ID> got;
            for (const Atom& atom : visible(tracker))
                got.push_back(atom.id);
            EXPECT_EQ(got, s.want) << s.name << " in order #" << orders;
            ++orders;
        });
        // With a single causal order a scenario would say nothing about arrival order.
        EXPECT_GT(orders, 1u) << s.name;
    }
}

TEST(TrackerInsert, ConcurrentSiblingsShareTheirOrigins) {
    History h;
    h.insert(1, {}, 0, 2);
    h.insert(3, vv({{1, 2}}), 1, 1);
    h.insert(2, vv({{1, 2}}), 1, 1);
    // Peer 3's atom already sits between a and b when peer 2's arrives. The newcomer must still
    // take b as its right origin, because peer 3's atom is outside the version it was typed at.
    Tracker tracker = replay(h.ops(), {0, 1, 2});
    for (const FugueSpan& span : tracker.rope().tree()) {
        if (span.id.peer != 2 && span.id.peer != 3) continue;
        EXPECT_EQ(span.origin_left, CompactId(1, 0));
        EXPECT_EQ(span.origin_right, CompactId(1, 1));
    }
}

TEST(TrackerInsert, TypingAtOnePlaceKeepsOneSpanAndOneEntry) {
    Tracker tracker;
    for (uint32_t i = 0; i < 300; ++i)
        tracker.insert({1, i, static_cast<Counter>(i)}, i, RichtextChunk::text(i, i + 1));
    EXPECT_EQ(tracker.rope().tree().size(), 2u);              // the typed run and the placeholder
    EXPECT_EQ(tracker.id_to_cursor().entries(1).size(), 2u);  // 255 + 45 ids
    EXPECT_EQ(tracker.current_vv(), vv({{1, 300}}));

    // The same two ops with the second at the front stay two spans.
    Tracker apart;
    // The ids and content still follow on, but the second atom stands before the first, so the two
    // cannot form one run.
    apart.insert({1, 0, 0}, 0, RichtextChunk::text(0, 1));
    apart.insert({1, 1, 1}, 0, RichtextChunk::text(1, 2));
    EXPECT_EQ(apart.rope().tree().size(), 3u);
    EXPECT_EQ(visible_text(apart), "ba");
}

TEST(TrackerInsert, AnOpAppliedAgainChangesNothing) {
    Tracker tracker;
    tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 4));
    // The dump covers all spans with their ids, origins and statuses, so a change to any of these
    // would show.
    const std::string before =
        debug(std::vector(tracker.rope().tree().begin(), tracker.rope().tree().end()));
    tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 4));
    EXPECT_EQ(debug(std::vector(tracker.rope().tree().begin(), tracker.rope().tree().end())),
              before);
    EXPECT_EQ(tracker.applied_vv(), vv({{1, 4}}));
    EXPECT_EQ(tracker.id_to_cursor().entries(1).size(), 1u);
}

TEST(TrackerInsert, AnOpAppliedInPartGetsItsRestRightAfterThatPart) {
    Tracker tracker;
    tracker.insert({2, 0, 0}, 0, RichtextChunk::text(10, 12));  // x y
    tracker.insert({1, 0, 0}, 1, RichtextChunk::text(0, 2));    // the first half, between
    // Counters 0 and 1 are already in, so just counters 2 and 3 are added, at position 1 + 2 = 3.
    // Placed at 1 they would split the op and read "kcdabl".
    tracker.insert({1, 0, 0}, 1, RichtextChunk::text(0, 4));    // the whole op
    // Letters follow the content offset, so offsets 10 and 11 read as k and l.
    EXPECT_EQ(visible_text(tracker), "kabcdl");
    EXPECT_EQ(tracker.applied_vv(), vv({{1, 4}, {2, 2}}));
}

TEST(TrackerInsert, AnOpLeftByACheckoutComesBackWhenAppliedAgain) {
    Tracker tracker;
    tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 3));
    tracker.checkout({}, false);
    EXPECT_EQ(visible_text(tracker), "");
    // The atoms are still in the rope as future ones. Applying the op again turns them active
    // instead of adding a second copy, which is why there is still one span beside the
    // placeholder.
    tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 3));
    EXPECT_EQ(visible_text(tracker), "abc");
    EXPECT_EQ(tracker.current_vv(), vv({{1, 3}}));
    EXPECT_EQ(tracker.rope().tree().size(), 2u);
}

TEST(TrackerInsert, ADeleteAppliedInPartDeletesOnlyTheRest) {
    Tracker tracker;
    tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 6));  // a b c d e f
    tracker.delete_({2, 0}, {1, 1}, 1, 1, false);             // b, the op's first counter
    // Counter 0 has already removed b, so what is left are counters 1 and 2. With b gone, c and d
    // stand at positions 1 and 2, so the rest still starts at position 1.
    tracker.delete_({2, 0}, {1, 1}, 1, 3, false);             // the whole op: b c d
    EXPECT_EQ(visible_text(tracker), "aef");
    EXPECT_EQ(tracker.applied_vv(), vv({{1, 6}, {2, 3}}));
    const auto entries = tracker.id_to_cursor().entries(2);
    ASSERT_EQ(entries.size(), 1u);
    // The two parts join into one entry whose targets are counters 1 to 3, the end being
    // exclusive.
    EXPECT_EQ(std::get<IdCursorDelete>(entries[0].cursor).target, (IdSpan{1, {1, 4}}));

    // A reversed op keeps its first target: its applied head deleted the last atom.
    Tracker reversed;
    reversed.insert({1, 0, 0}, 0, RichtextChunk::text(0, 6));
    reversed.delete_({2, 0}, {1, 1}, 3, 1, true);  // d
    reversed.delete_({2, 0}, {1, 1}, 1, 3, true);  // the whole op: d c b
    EXPECT_EQ(visible_text(reversed), "aef");
    // The targets run downward from 3 and stop before 0: counters 3, 2 and 1, or d, c and b.
    EXPECT_EQ(std::get<IdCursorDelete>(reversed.id_to_cursor().entries(2)[0].cursor).target,
              (IdSpan{1, {3, 0}}));
}

TEST(TrackerInsert, PositionsOfIdsCountActiveAtoms) {
    Tracker tracker;
    EXPECT_EQ(tracker.position_of_id(kPeerIdMax, 5), (IdPosition{5, true}));
    tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 4));
    tracker.delete_({2, 0}, {1, 1}, 1, 2, false);
    EXPECT_EQ(tracker.position_of_id(1, 0), (IdPosition{0, true}));
    // Deleted atom 2 reports the position where it would stand, which is also that of atom 3, the
    // next active one.
    EXPECT_EQ(tracker.position_of_id(1, 2), (IdPosition{1, false}));
    EXPECT_EQ(tracker.position_of_id(1, 3), (IdPosition{1, true}));
    // Two active atoms precede the placeholder, so its offset 5 is at 2 + 5 = 7.
    EXPECT_EQ(tracker.position_of_id(kPeerIdMax, 5), (IdPosition{7, true}));
    // Peer 1 has inserted just counters 0 to 3, and peer 3 nothing, so neither id has a position.
    EXPECT_FALSE(tracker.position_of_id(1, 4));
    EXPECT_FALSE(tracker.position_of_id(3, 0));
}

TEST(TrackerInsert, InsertingBeforeADeletedFirstSpan) {
    Tracker tracker;
    tracker.insert({1, 0, 0}, 0, RichtextChunk::text(0, 2));
    tracker.delete_({1, 2}, {1, 0}, 0, 2, false);
    // The delete used counters 2 and 3, so this insert is counter 4.
    tracker.insert({1, 4, 4}, 0, RichtextChunk::text(2, 3));
    const FugueSpan& first = *tracker.rope().tree().begin();
    EXPECT_EQ(first.id, (IdFull{1, 4, 4}));
    EXPECT_FALSE(first.origin_left);
    // The right origin is the deleted atom, not the placeholder: deleted atoms still count as
    // neighbours because they exist in this version.
    EXPECT_EQ(first.origin_right, CompactId(1, 0));
}

TEST(TrackerInsertDeathTest, PositionsLieInsideTheSequence) {
    Tracker tracker;
    const uint32_t end = Tracker::kPlaceholderLen;
    // An empty tracker is as long as its placeholder, so `end + 1` is past the last place to
    // insert, and a delete starting at `end` finds no atom to take. The parentheses are escaped
    // because the expected message is a regular expression.
    EXPECT_DEATH(tracker.insert({1, 0, 0}, end + 1, RichtextChunk::text(0, 1)),
                 "assertion failed: left_node.elem\\(\\).rle_len\\(\\) >= start.offset\\(\\)");
    EXPECT_DEATH(tracker.delete_({1, 0}, {1, 0}, end, 1, false), "runs past the end");
}

}  // namespace
}  // namespace vorn::tracker_test
