// Whatever causal order a tracker receives ops in, it reaches one and the same sequence, and
// every version shows what it showed when its ops were made.
#include <gtest/gtest.h>

#include "tracker_test_support.h"

namespace vorn::tracker_test {
namespace PENLOFT_FILE_LOCAL {

// Three peers edit one text concurrently: inserts at one place, deletes forward and
// backward, a delete of atoms another peer inserted, a move, and a peer that catches up.
History three_peers() {
    History h;
    const VersionVector base = h.insert(1, {}, 0, 6).after();  // a b c d e f
    const TrackerOp p2_insert = h.insert(2, base, 2, 2);
    const TrackerOp p2_delete = h.erase(2, p2_insert.after(), 3, 3, true);
    const TrackerOp p3_delete = h.erase(3, base, 1, 2);
    const TrackerOp p3_insert = h.insert(3, p3_delete.after(), 1, 2);
    const TrackerOp p1_insert = h.insert(1, base, 2, 1);
    h.move(1, p1_insert.after(), 0, 4);
    VersionVector caught_up = p2_delete.after();
    vv_merge(caught_up, p3_insert.after());
    h.erase(2, caught_up, 0, 2);
    return h;
}

TEST(TrackerOrder, EveryCausalOrderGivesOneSequence) {
    History h = three_peers();
    const VersionVector all = h.all();
    std::optional<std::vector<Atom>> first_all;
    std::optional<std::vector<Atom>> first_visible;
    size_t orders = 0;
    for_each_causal_order(h.ops(), [&](const std::vector<size_t>& order) {
        Tracker tracker = replay(h.ops(), order);
        tracker.checkout(all, false);
        const std::vector<Atom> every = all_atoms(tracker);
        const std::vector<Atom> shown = visible(tracker);
        if (!first_all) {
            first_all = every;
            first_visible = shown;
        }
        EXPECT_EQ(every, *first_all) << "order #" << orders;
        EXPECT_EQ(shown, *first_visible) << "order #" << orders;
        for (const TrackerOp& op : h.ops()) {
            tracker.checkout(op.after(), false);
            EXPECT_EQ(visible(tracker), h.at(op.after())) << "order #" << orders;
        }
        tracker.rope().tree().check();
        ++orders;
    });
    EXPECT_GT(orders, 100u);
    EXPECT_EQ(h.at(all), *first_visible);
    // The moved atom, shown by the move's anchor (op 7 of peer 1), outlives the concurrent
    // delete of its source.
    EXPECT_EQ(first_visible->size(), 6u);
    EXPECT_EQ(std::count(first_visible->begin(), first_visible->end(), Atom{{1, 7}, -1}), 1);
}

TEST(TrackerOrder, RandomHistoriesAgreeInRandomCausalOrders) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 30; ++round) {
        History h = random_history(rng, 30, round % 2 == 1);
        const VersionVector all = h.all();
        const std::vector<VersionVector> versions = versions_of(h, rng);
        std::vector<std::vector<Atom>> want;
        for (const VersionVector& version : versions)
            want.push_back(h.at(version));
        h.at(all);
        std::optional<std::vector<Atom>> first_all;
        for (int shuffle = 0; shuffle < 5; ++shuffle) {
            Tracker tracker = replay(h.ops(), random_causal_order(h.ops(), rng));
            tracker.checkout(all, false);
            const std::vector<Atom> every = all_atoms(tracker);
            if (!first_all) first_all = every;
            EXPECT_EQ(every, *first_all) << "round " << round;
            for (size_t v = 0; v < versions.size(); ++v) {
                tracker.checkout(versions[v], false);
                ASSERT_EQ(visible(tracker), want[v]) << "round " << round << " version " << v;
            }
            tracker.rope().tree().check();
        }
    }
}

}  // namespace
}  // namespace vorn::tracker_test
