// Moves: the source atom is deleted and a one-atom move anchor, a list item named by the move
// op, is placed at the destination; checkouts take both back and bring them forward again.
#include <gtest/gtest.h>

#include "tracker_test_support.h"

namespace vorn::tracker_test {
namespace PENLOFT_FILE_LOCAL {

// The first checkout only sets the starting point. The second passes true, so that get_diff then
// tells the step from `from` to `to`. The tracker is left at `to`.
std::vector<CrdtRopeDelta> change(Tracker& tracker, const VersionVector& from,
                                  const VersionVector& to) {
    tracker.checkout(from, false);
    tracker.checkout(to, true);
    std::vector<CrdtRopeDelta> out;
    CrdtRopeDiffIter iter = tracker.get_diff();
    while (std::optional<CrdtRopeDelta> item = iter.next())
        out.push_back(*item);
    return out;
}

std::vector<ID> visible_ids(const Tracker& tracker) {
    std::vector<ID> out;
    for (const Atom& atom : visible(tracker))
        out.push_back(atom.id);
    return out;
}

// Compares the id of a span's first atom, lamport included, so an atom in the middle of a span
// gives null. The pointer goes into the rope itself, so look the span up again after the tracker
// changes.
const FugueSpan* span_with_id(const Tracker& tracker, IdFull id) {
    for (const FugueSpan& span : tracker.rope().tree())
        if (span.id == id) return &span;
    return nullptr;
}

TEST(TrackerMove, AMovePlacesAnAnchorNamedByTheMove) {
    History h;
    const VersionVector base = h.insert(1, {}, 0, 4).after();  // a b c d
    // Destination 3 is counted with a already taken out: b c d, then the anchor. The insert used
    // counters and lamports 0 to 3, so the move has 4 for both.
    const TrackerOp mv = h.move(1, base, 0, 3);
    Tracker tracker = replay(h.ops(), {0, 1});
    EXPECT_EQ(visible_ids(tracker), (std::vector<ID>{{1, 1}, {1, 2}, {1, 3}, {1, 4}}));

    const FugueSpan* anchor = span_with_id(tracker, mv.id);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->content, RichtextChunk::move_anchor());
    EXPECT_EQ(anchor->real_id, CompactId(1, 4));
    const FugueSpan* source = span_with_id(tracker, {1, 0, 0});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->status, (Status{false, 1}));
    // The move is peer 1's last op, so its entry is at the back and starts at counter 4. It
    // records both ends of the move: the atom taken and the leaf that holds the anchor.
    const IdToCursorEntry& entry = tracker.id_to_cursor().entries(1).back();
    EXPECT_EQ(entry.start, 4);
    const auto& move = std::get<IdCursorMove>(entry.cursor);
    EXPECT_EQ(move.from_id, (ID{1, 0}));
    EXPECT_EQ(move.leaf, tracker.id_to_cursor().get_insert({1, 4}));
    EXPECT_EQ(tracker.current_vv(), vv({{1, 5}}));

    EXPECT_EQ(change(tracker, base, mv.after()),
              (std::vector<CrdtRopeDelta>{
                  CrdtRopeDelete{1}, CrdtRopeRetain{3},
                  CrdtRopeInsert{RichtextChunk::move_anchor(), {1, 4}, mv.id.lamport}}));
    // On the way back a returns with its own id, lamport and text position, not with those of the
    // move.
    EXPECT_EQ(change(tracker, mv.after(), base),
              (std::vector<CrdtRopeDelta>{CrdtRopeInsert{RichtextChunk::text(0, 1), {1, 0}, 0},
                                          CrdtRopeRetain{3}, CrdtRopeDelete{1}}));

    tracker.checkout(base, false);
    EXPECT_EQ(visible_ids(tracker), (std::vector<ID>{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
    // The anchor taken back stays in the rope and is only marked as future, so the next checkout
    // can show it again without a new insert.
    EXPECT_TRUE(span_with_id(tracker, mv.id)->status.future);
    tracker.checkout(mv.after(), false);
    EXPECT_EQ(visible_ids(tracker), (std::vector<ID>{{1, 1}, {1, 2}, {1, 3}, {1, 4}}));
}

TEST(TrackerMove, AMoveAppliedAgainIsOnlyBroughtBack) {
    History h;
    const VersionVector base = h.insert(1, {}, 0, 4).after();
    const TrackerOp mv = h.move(1, base, 1, 0);
    Tracker tracker = replay(h.ops(), {0, 1});
    const size_t spans = tracker.rope().tree().size();
    // With the move taken back, the same op is given once more. The tracker already holds its
    // anchor and the cut around its source, so the span count must stay the same while the version
    // advances.
    tracker.checkout(base, false);
    tracker.move_item(mv.id, mv.target, mv.pos, mv.to);
    EXPECT_EQ(tracker.rope().tree().size(), spans);
    EXPECT_EQ(tracker.current_vv(), mv.after());
    EXPECT_EQ(visible(tracker), h.at(mv.after()));
}

// Two peers move one atom at once: both anchors stay, in one order whatever the arrival, and
// the source counts both deletes.
TEST(TrackerMove, ConcurrentMovesOfOneAtom) {
    History h;
    const VersionVector base = h.insert(1, {}, 0, 4).after();
    const TrackerOp by_2 = h.move(2, base, 0, 2);
    const TrackerOp by_3 = h.move(3, base, 0, 3);
    std::optional<std::vector<Atom>> first;
    for_each_causal_order(h.ops(), [&](const std::vector<size_t>& order) {
        Tracker tracker = replay(h.ops(), order);
        // A replay ends at the version of its last op, which knows only one of the two moves, so
        // both have to be brought in before orders are compared.
        tracker.checkout(h.all(), false);
        if (!first) first = all_atoms(tracker);
        EXPECT_EQ(all_atoms(tracker), *first);
        EXPECT_EQ(span_with_id(tracker, {1, 0, 0})->status.delete_times, 2);
        // Four atoms, less the source, plus two anchors.
        EXPECT_EQ(visible(tracker).size(), 5u);
        // Without peer 3's move one of the two deletes is taken back. The source still counts the
        // other and so stays hidden.
        tracker.checkout(by_2.after(), false);
        EXPECT_EQ(span_with_id(tracker, {1, 0, 0})->status.delete_times, 1);
        EXPECT_TRUE(span_with_id(tracker, by_3.id)->status.future);
        EXPECT_EQ(visible(tracker), h.at(by_2.after()));
    });
}

// Moving a moved atom deletes the first anchor; the second anchor is named by the second move.
TEST(TrackerMove, MovingAMovedAtom) {
    History h;
    const VersionVector base = h.insert(1, {}, 0, 4).after();
    const TrackerOp first = h.move(1, base, 0, 3);
    // After the first move the sequence is b c d anchor, so position 3 names the first anchor.
    // With it gone, destination 1 gives b, second anchor, c, d, and peer 2's delete at position 1
    // then hits the second anchor.
    const TrackerOp second = h.move(1, first.after(), 3, 1);
    const TrackerOp gone = h.erase(2, second.after(), 1, 1);
    Tracker tracker = replay(h.ops(), {0, 1, 2, 3});
    EXPECT_EQ(span_with_id(tracker, second.id)->real_id, CompactId(1, 5));
    EXPECT_EQ(span_with_id(tracker, second.id)->status.delete_times, 1);
    EXPECT_EQ(span_with_id(tracker, first.id)->status.delete_times, 1);
    // Goes forward one op at a time, then back to base in a single checkout that undoes both moves
    // and the delete.
    for (const VersionVector& version : {base, first.after(), second.after(), gone.after(), base}) {
        tracker.checkout(version, false);
        EXPECT_EQ(visible(tracker), h.at(version));
    }
    tracker.checkout(second.after(), false);
    EXPECT_EQ(visible_ids(tracker), (std::vector<ID>{{1, 1}, {1, 5}, {1, 2}, {1, 3}}));
    EXPECT_EQ(change(tracker, second.after(), gone.after()),
              (std::vector<CrdtRopeDelta>{CrdtRopeRetain{1}, CrdtRopeDelete{1}}));
}

// An atom of the placeholder has no id of its own: the deleted atom takes the id the move
// named, while the anchor, as always, is named by the move.
TEST(TrackerMove, MovingAnAtomOfThePlaceholder) {
    Tracker tracker;
    tracker.move_item({1, 0, 0}, {9, 2}, 2, 0);
    EXPECT_EQ(span_with_id(tracker, {1, 0, 0})->real_id, CompactId(1, 0));
    EXPECT_EQ(tracker.position_of_id(1, 0), (IdPosition{0, true}));
    // The anchor and two placeholder atoms come before the deleted atom, hence 3; the flag is
    // false because it is not live.
    EXPECT_EQ(tracker.position_of_id(9, 2), (IdPosition{3, false}));
    EXPECT_EQ(change(tracker, {}, vv({{1, 1}})),
              (std::vector<CrdtRopeDelta>{CrdtRopeInsert{RichtextChunk::move_anchor(), {1, 0}, 0},
                                          CrdtRopeRetain{2}, CrdtRopeDelete{1}}));
    // The tracker never saw this atom inserted, so it comes back as unknown content of length 1,
    // with the id the move named and no lamport.
    EXPECT_EQ(change(tracker, vv({{1, 1}}), {}),
              (std::vector<CrdtRopeDelta>{
                  CrdtRopeDelete{1}, CrdtRopeRetain{2},
                  CrdtRopeInsert{RichtextChunk::unknown(1), {9, 2}, std::nullopt}}));
}

}  // namespace
}  // namespace vorn::tracker_test
