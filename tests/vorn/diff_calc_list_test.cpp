// The list calculator: three peers insert and delete concurrently; between any two versions,
// in either direction, the state at the first with the diff applied shows what the second
// shows, whether the calculator is kept from diff to diff or made for one import.
#include <gtest/gtest.h>

#include "seq_calc_test_support.h"
#include "vorn/state/list/list_state.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace seq_calc_test;

class ListHistory {
public:
    explicit ListHistory(uint32_t seed) : peers(seed) {}

    // Inserts `values` at `pos` as `peer` at `at`.
    IdFull insert(PeerID peer, const VersionVector& at, uint32_t pos,
                  std::vector<VornValue> values) {
        const auto n = static_cast<uint32_t>(values.size());
        const Counter counter = h.oplog.vv().get_or_zero(peer);
        for (uint32_t k = 0; k < n; ++k)
            values_.insert_or_assign(ID{peer, counter + static_cast<Counter>(k)}, values[k]);
        const IdFull id = h.commit(
            peer, at, {LocalOpContent::Insert{std::move(values), pos}},
            [&](Tracker& t, IdFull first) { t.insert(first, pos, RichtextChunk::text(0, n)); });
        peers.acted(peer, after(at, peer, counter + static_cast<Counter>(n)));
        return id;
    }
    void erase(PeerID peer, const VersionVector& at, const DeleteRun& run, bool reversed) {
        commit_delete(h, peers, peer, at, run, reversed);
    }

    void random_step() {
        const PeerID peer = peers.next_peer();
        const VersionVector at = peers.known[peer];
        const std::vector<Shown> shown = h.shown_at(at);
        if (shown.empty() || peers.pick(10) < 6) {
            std::vector<VornValue> values;
            for (size_t k = 0, n = 1 + peers.pick(3); k < n; ++k)
                values.push_back(VornValue::from_i64(next_value_++));
            insert(peer, at, static_cast<uint32_t>(peers.pick(shown.size() + 1)),
                   std::move(values));
        } else {
            const auto pos = static_cast<uint32_t>(peers.pick(shown.size()));
            erase(peer, at, delete_run(shown, pos, 1 + peers.pick(3)), peers.chance(2));
        }
    }

    std::vector<VornValue> values_at(const VersionVector& version) {
        std::vector<VornValue> out;
        for (const Shown& atom : h.shown_at(version))
            out.push_back(values_.at(atom.id.id()));
        return out;
    }

    // The state at a version, reached by the diff from the empty version.
    ListState state_at(const VersionVector& version) {
        ListState state(h.idx);
        ListCalculator calc(h.idx);
        const auto run = h.diff(calc, {}, version, DiffCalcMode::Checkout);
        if (run.result) state.apply_diff(run.result->diff, *h.arena);
        return state;
    }

    // The diff from `from` to `to` through `calc` brings the state at `from` to `to`.
    void expect_reaches(ListCalculator& calc, const VersionVector& from, const VersionVector& to,
                        DiffCalcMode mode) {
        SCOPED_TRACE(debug(from) + " -> " + debug(to) + " in " + to_string(mode));
        ListState state = state_at(from);
        ASSERT_EQ(state.to_vec(), values_at(from));
        const auto run = h.diff(calc, from, to, mode);
        if (run.result) {
            EXPECT_EQ(run.result->mode, DiffCalcMode::Checkout);
            state.apply_diff(run.result->diff, *h.arena);
        }
        EXPECT_EQ(state.to_vec(), values_at(to));
        EXPECT_TRUE(state == state_at(to));
    }

    SeqHistory h{ContainerType::List};
    Peers peers;

private:
    HashMap<ID, VornValue> values_;
    int64_t next_value_ = 0;
};

TEST(ListCalculator, BetweenAnyTwoVersionsReachesTheOther) {
    expect_any_version_reaches_any_other<ListHistory, ListCalculator>();
}

TEST(ListCalculator, ReversedDeleteRemovesTheAtomsBeforeItsPosition) {
    ListHistory history(0);
    std::vector<VornValue> values;
    for (int64_t v = 0; v < 8; ++v)
        values.push_back(VornValue::from_i64(v));
    const IdFull first = history.insert(1, {}, 0, values);
    const VersionVector made = history.peers.known[1];
    // pos 5, signed_len -3: positions 3, 4 and 5 go, ids first + 3 onwards.
    history.erase(1, made, {3, 3, {1, first.counter + 3}}, true);
    const VersionVector gone = history.peers.known[1];
    ListCalculator calc(history.h.idx);
    history.expect_reaches(calc, made, gone, DiffCalcMode::Checkout);
    EXPECT_EQ(history.values_at(gone),
              (std::vector<VornValue>{VornValue::from_i64(0), VornValue::from_i64(1),
                                      VornValue::from_i64(2), VornValue::from_i64(6),
                                      VornValue::from_i64(7)}));
}

TEST(ListCalculator, AnInsertedContainerIsReportedOnce) {
    ListHistory history(0);
    const ContainerID child = ContainerID::normal({7, 0}, ContainerType::Map);
    history.insert(1, {}, 0, {VornValue::from_i64(1), VornValue::from_container(child)});
    ListCalculator calc(history.h.idx);
    const auto run = history.h.diff(calc, {}, history.peers.known[1], DiffCalcMode::Checkout);
    EXPECT_EQ(run.revived, std::vector<ContainerID>{child});
}

// Forward from the replay base the fed tracker answers; a diff backwards is read off a
// tracker rebuilt from both versions' ops, which then replaces the fed one.
TEST(ListCalculator, OnlyAForwardDiffUsesTheFedTracker) {
    ListHistory history(0);
    history.insert(1, {}, 0, {VornValue::from_i64(1)});
    const VersionVector one = history.peers.known[1];
    history.insert(1, one, 1, {VornValue::from_i64(2)});
    const VersionVector two = history.peers.known[1];
    history.insert(2, {}, 0, {VornValue::from_i64(3)});
    const VersionVector other = history.peers.known[2];

    ListCalculator calc(history.h.idx);
    history.expect_reaches(calc, one, two, DiffCalcMode::Checkout);
    // Fed from the base `one`: the tracker never saw peer 2.
    EXPECT_EQ(calc.part().tracker.applied_vv(), two);
    history.expect_reaches(calc, two, other, DiffCalcMode::Checkout);
    VersionVector both = two;
    vv_merge(both, other);
    EXPECT_EQ(calc.part().tracker.applied_vv(), both);
}

}  // namespace
}  // namespace vorn
