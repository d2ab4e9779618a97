// The change read off a tracker between two versions, checked by its effect: the list at the
// first version with the change applied is the list at the second, each list read from a
// tracker of its own. Positions of ids after the read-off are those of the second version.
#include <gtest/gtest.h>

#include "tracker_test_support.h"

namespace vorn::tracker_test {
namespace PENLOFT_FILE_LOCAL {

std::vector<CrdtRopeDelta> read_off(const Tracker& tracker) {
    std::vector<CrdtRopeDelta> out;
    CrdtRopeDiffIter iter = tracker.get_diff();
    while (std::optional<CrdtRopeDelta> item = iter.next())
        out.push_back(*item);
    return out;
}

// `from` with the change applied; the ids of inserted atoms follow from their first one.
std::vector<ID> apply_read_off(const std::vector<Atom>& from,
                               const std::vector<CrdtRopeDelta>& delta) {
    std::vector<ID> out;
    size_t at = 0;
    for (const CrdtRopeDelta& item : delta) {
        if (const auto* retain = std::get_if<CrdtRopeRetain>(&item)) {
            EXPECT_GT(retain->len, 0);
            for (int64_t i = 0; i < retain->len; ++i)
                out.push_back(from.at(at++).id);
        } else if (const auto* del = std::get_if<CrdtRopeDelete>(&item)) {
            at += del->len;
        } else {
            const auto& insert = std::get<CrdtRopeInsert>(item);
            for (uint32_t k = 0; k < insert.content.length(); ++k)
                out.push_back({insert.id.peer, insert.id.counter + static_cast<Counter>(k)});
        }
    }
    EXPECT_LE(at, from.size());
    for (; at < from.size(); ++at)
        out.push_back(from[at].id);
    return out;
}

std::vector<ID> ids(const std::vector<Atom>& atoms) {
    std::vector<ID> out;
    for (const Atom& atom : atoms)
        out.push_back(atom.id);
    return out;
}

TEST(TrackerDiff, ReadOffTurnsOneVersionIntoTheOther) {
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        const bool moves = round % 2 == 1;
        History h = random_history(rng, 25, moves);
        Tracker tracker = replay(h.ops(), random_causal_order(h.ops(), rng));
        const std::vector<VersionVector> versions = versions_of(h, rng);
        for (int pair = 0; pair < 15; ++pair) {
            const VersionVector& a = versions[rng() % versions.size()];
            const VersionVector& b = versions[rng() % versions.size()];
            Tracker at_a = replay(h.ops(), random_causal_order(h.ops(), rng));
            at_a.checkout(a, false);
            Tracker at_b = replay(h.ops(), random_causal_order(h.ops(), rng));
            at_b.checkout(b, false);
            const std::vector<Atom> list_a = visible(at_a);
            const std::vector<Atom> list_b = visible(at_b);

            tracker.checkout(a, false);
            tracker.checkout(b, true);
            EXPECT_EQ(tracker.current_vv(), a);
            const std::vector<CrdtRopeDelta> delta = read_off(tracker);
            ASSERT_EQ(apply_read_off(list_a, delta), ids(list_b))
                << "round " << round << " pair " << pair;
            if (a == b) {
                EXPECT_TRUE(delta.empty());
            }

            // Without moves every atom has an identity of its own to look up.
            if (moves) continue;
            size_t shown = 0;
            for (const Atom& atom : all_atoms(tracker)) {
                const std::optional<IdPosition> got =
                    tracker.position_of_id(atom.id.peer, atom.id.counter);
                ASSERT_TRUE(got);
                const bool in_b = shown < list_b.size() && list_b[shown].id == atom.id;
                EXPECT_EQ(*got, (IdPosition{static_cast<uint32_t>(shown), in_b}))
                    << "round " << round << " pair " << pair;
                if (in_b) ++shown;
            }
            EXPECT_EQ(shown, list_b.size());
        }
    }
}

// Recording the same change twice gives the same statuses: the second recording starts from
// a cleared rope.
TEST(TrackerDiff, RecordingAgainClearsTheLastRecording) {
    std::mt19937 rng(5);
    History h = random_history(rng, 20, false);
    Tracker tracker = replay(h.ops(), random_causal_order(h.ops(), rng));
    const VersionVector a = h.ops()[5].after();
    const VersionVector b = h.all();
    auto statuses = [&] {
        std::vector<std::pair<ID, std::optional<Status>>> out;
        for (const FugueSpan& span : tracker.rope().tree())
            out.emplace_back(span.id.id(), span.diff_status);
        return out;
    };
    tracker.checkout(a, false);
    tracker.checkout(b, true);
    const auto first = statuses();
    const std::vector<CrdtRopeDelta> delta = read_off(tracker);
    ASSERT_FALSE(delta.empty());
    tracker.checkout(h.ops()[10].after(), true);
    tracker.checkout(b, true);
    EXPECT_EQ(statuses(), first);
    EXPECT_EQ(read_off(tracker), delta);
}

}  // namespace
}  // namespace vorn::tracker_test
