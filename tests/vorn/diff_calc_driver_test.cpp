// The diff driver over map, tree and counter histories: what it computes, in which mode,
// which containers it leaves out, and the children it brings into view.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "diff_calc_driver_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace driver_test;
using testing::vv;
using Retain = DiffCalculator::RetainMode;

TEST(DiffDriver, EqualVersionsGiveNothingInModeLinear) {
    // The first change holds counters 0 and 1 and the second holds counter 2, so {P1: 2} ends
    // exactly between them.
    DocHistory h;
    h.commit_latest(P1, {set(h.map, "a", 1), inc(h.counter, 2)});
    h.commit_latest(P1, {set(h.map, "a", 2)});
    // A peer at 0 covers no op, so a version that lists it equals one that leaves it out. The last
    // two pairs differ only in that spelling.
    const std::pair<VersionVector, VersionVector> cases[] = {
        {{}, {}},
        {vv({{P1, 2}}), vv({{P1, 2}})},
        {vv({{P1, 2}, {P2, 0}}), vv({{P1, 2}})},
        {vv({{P2, 0}}), {}},
    };
    // A Once calculator already used does not fail on equal versions.
    DiffCalculator once(Retain::Once);
    (void)h.diff(once, {}, vv({{P1, 1}}));
    DiffCalculator reusable(Retain::Reusable);
    for (const auto& [from, to] : cases) {
        for (DiffCalculator* calc : {&once, &reusable}) {
            const DiffCalcResult result = h.diff(*calc, from, to);
            EXPECT_TRUE(result.diffs.empty()) << debug(from);
            EXPECT_EQ(result.mode, DiffCalcMode::Linear);
        }
    }
}

// The first diff uses the calculator up. The second is a plain step forward by one op, so nothing
// but the reuse can end the process.
TEST(DiffDriver, ASecondComputationOfAOnceCalculatorIsFatal) {
    DocHistory h;
    h.commit_latest(P1, {set(h.map, "a", 1)});
    h.commit_latest(P1, {set(h.map, "a", 2)});
    DiffCalculator once(Retain::Once);
    (void)h.diff(once, {}, vv({{P1, 1}}));
    // The statement runs in a child process, so the abort does not stop the tests that follow.
    EXPECT_DEATH((void)h.diff(once, vv({{P1, 1}}), vv({{P1, 2}})),
                 "DiffCalculator with retain_mode Once can only be used once");
}

// The modes of the whole computation and of each container's diff, for the two retain modes.
TEST(DiffDriver, ModesFollowTheShapeOfTheMove) {
    // Each peer's second change depends only on its own first one, which keeps the two lines
    // concurrent to the end.
    DocHistory h;
    // k: 1 then 3 on one peer, 2 then 4 on the other; 4 wins at the union.
    const IdFull a = h.commit(P1, {}, {set(h.map, "k", 1)});
    const IdFull b = h.commit(P2, {}, {set(h.map, "k", 2)});
    h.commit(P1, {a.id()}, {set(h.map, "k", 3)});
    h.commit(P2, {b.id()}, {set(h.map, "k", 4)});
    struct Case {
        const char* name;
        VersionVector from, to;
        DiffCalcMode once_mode;  // of the computation; also the map's in a recording mode
        DiffCalcMode map_mode_once;
    };
    // The two expected modes differ in one case only: {P1: 2} to {P1: 2, P2: 2} is an Import as a
    // whole, since the target contains the source, but P2's ops are concurrent with what the map
    // already holds, so the map's own diff is a Checkout.
    const Case cases[] = {
        {"one peer's line", vv({{P1, 1}}), vv({{P1, 2}}), DiffCalcMode::Linear,
         DiffCalcMode::Linear},
        {"from nothing, not a single line",
         {},
         vv({{P1, 2}, {P2, 1}}),
         DiffCalcMode::ImportGreaterUpdates,
         DiffCalcMode::ImportGreaterUpdates},
        {"strictly ahead, concurrent ops", vv({{P1, 2}}), vv({{P1, 2}, {P2, 2}}),
         DiffCalcMode::Import, DiffCalcMode::Checkout},
        {"backwards", vv({{P1, 2}}), vv({{P1, 1}}), DiffCalcMode::Checkout, DiffCalcMode::Checkout},
        {"concurrent", vv({{P1, 2}}), vv({{P2, 1}}), DiffCalcMode::Checkout,
         DiffCalcMode::Checkout},
        {"to nothing", vv({{P1, 2}}), {}, DiffCalcMode::Checkout, DiffCalcMode::Checkout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiffCalculator once(Retain::Once);
        const DiffCalcResult by_once = h.diff(once, c.from, c.to);
        EXPECT_EQ(by_once.mode, c.once_mode);
        // The entry is asserted first because the next check dereferences it.
        ASSERT_NE(entry_of(by_once, h.map), nullptr);
        EXPECT_EQ(entry_of(by_once, h.map)->mode, c.map_mode_once);

        // A reusable calculator always passes in Checkout; the computation keeps its mode.
        DiffCalculator reusable(Retain::Reusable);
        const DiffCalcResult by_reusable = h.diff(reusable, c.from, c.to);
        EXPECT_EQ(by_reusable.mode, c.once_mode);
        ASSERT_NE(entry_of(by_reusable, h.map), nullptr);
        EXPECT_EQ(entry_of(by_reusable, h.map)->mode, DiffCalcMode::Checkout);

        // Whatever the mode, both results must lead to the same states. The starting states are
        // built anew for each, since applying a diff changes them.
        for (const DiffCalcResult* result : {&by_once, &by_reusable}) {
            States states = h.states_at(c.from);
            h.apply(states, *result);
            States expected = h.states_at(c.to);
            expect_same_states(states, expected);
        }
    }
}

// Only containers whose history differs between the two versions are computed when the
// target does not lie after the source.
TEST(DiffDriver, ACheckoutComputesOnlyContainersTheVersionsDisagreeOn) {
    // The map's ops are counters 0 and 2 and the counter's is 1. Going back from 3 to 2 undoes
    // counter 2 alone, so both versions hold the same counter history.
    DocHistory h;
    h.commit_latest(P1, {set(h.map, "a", 1), inc(h.counter, 5)});
    h.commit_latest(P1, {set(h.map, "a", 2)});
    DiffCalculator calc(Retain::Reusable);
    const DiffCalcResult back = h.diff(calc, vv({{P1, 3}}), vv({{P1, 2}}));
    EXPECT_EQ(back.mode, DiffCalcMode::Checkout);
    ASSERT_EQ(back.diffs.size(), 1u);
    EXPECT_EQ(back.diffs[0].idx, h.map);
    // The counter's op was replayed by no one: the calculator never saw it.
    EXPECT_EQ(calc.find_calc(h.counter), nullptr);
}

TEST(DiffDriver, AFilterLimitsTheVisitedContainers) {
    DocHistory h;
    h.commit_latest(P1, {set(h.map, "a", 1), inc(h.counter, 5)});
    DiffCalculator calc(Retain::Reusable);
    // Both ops lie in the range, so only the callback keeps the map out. A container it refuses is
    // not replayed either, which is why no calculator exists for it afterwards.
    const DiffCalcResult result =
        h.diff(calc, {}, vv({{P1, 2}}), [&](ContainerIdx idx) { return idx == h.counter; });
    ASSERT_EQ(result.diffs.size(), 1u);
    EXPECT_EQ(result.diffs[0].idx, h.counter);
    EXPECT_EQ(std::get<CounterDiff>(std::get<InnerDiff>(result.diffs[0].diff)).amount.value(), 5.0);
    EXPECT_EQ(calc.find_calc(h.map), nullptr);
}

// A container the caller wants no diff of is still replayed: it is left out of the result,
// and a damaged op in it is found as when its diff is asked for.
TEST(DiffDriver, AContainerLeftOutOfTheDiffsIsStillCheckedForDamagedOps) {
    // An insert ignores `id`, and its cases leave it at 0.
    struct Case {
        const char* name;
        bool insert;  // of one character; otherwise a delete of the atom with counter `id`
        int64_t pos;
        Counter id;
        bool damaged;
    };
    // The text "abcd" has atoms 0 to 3 at positions 0 to 3. Deleting position 1 must therefore
    // name atom 1; naming atom 3 contradicts the position. Position 4 is the end, where an insert
    // still fits, while 5 lies beyond it.
    const Case cases[] = {
        {"a delete as written", false, 1, 1, false},
        {"a delete naming another atom", false, 1, 3, true},
        {"a delete past the text's end", false, 9, 1, true},
        {"an insert at the text's end", true, 4, 0, false},
        {"an insert past the text's end", true, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocHistory h;
        h.commit_latest(P1, {h.text_insert(h.text, 0, "abcd"), inc(h.counter, 2)});
        if (c.insert) {
            h.commit_latest(P1, {h.text_insert(h.text, static_cast<uint32_t>(c.pos), "e")});
        } else {
            // The delete is put together by hand so that its position and the atom it names can
            // disagree.
            h.commit_latest(P1, {{h.text, LocalOpContent(ListOpContent::Delete{DeleteSpanWithId{
                                              ID{P1, c.id}, DeleteSpan{c.pos, 1}}})}});
        }
        // Four characters, one increment and the op under test make six counters.
        const VersionVector to = vv({{P1, 6}});
        DiffCalculator whole(Retain::Reusable);
        const DiffCalcResult all = h.diff(whole, {}, to);
        DiffCalculator checking(Retain::Reusable);
        // The last callback only chooses whose diffs are returned. The text is not chosen, yet a
        // damaged op in it must still set the flag.
        const DiffCalcResult counted = checking.calc_diff(
            h.oplog, {}, {}, to, h.oplog.dag().vv_to_frontiers(to), nullptr,
            [&](ContainerIdx idx) { return idx == h.counter; });
        ASSERT_EQ(counted.diffs.size(), 1u);
        EXPECT_EQ(counted.diffs[0].idx, h.counter);
        // The flag is compared with that of the full computation, and that one with the table, so
        // both computations are held to the expected value.
        EXPECT_EQ(counted.saw_damaged_op, all.saw_damaged_op);
        EXPECT_EQ(all.saw_damaged_op, c.damaged);
    }
}

TEST(DiffDriver, EmptyDiffsAreLeftOut) {
    struct Case {
        const char* name;
        std::vector<double> amounts;  // one change each
        bool present;
    };
    // Only a sum of exactly zero counts as empty: 1 and -1 cancel, 1e-17 is not rounded to
    // nothing, and a NaN is not equal to zero, so it stays.
    const Case cases[] = {
        {"increments that cancel", {1.0, -1.0}, false},
        {"however small", {1e-17}, true},
        {"not a number", {std::numeric_limits<double>::quiet_NaN()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocHistory h;
        for (const double amount : c.amounts)
            h.commit_latest(P1, {inc(h.counter, amount)});
        h.commit_latest(P1, {set(h.map, "k", 1), del(h.map, "k")});
        DiffCalculator calc(Retain::Reusable);
        // This is the counter just after the last increment. With two increments it is 2, and the
        // map's ops, at counters 2 and 3, lie outside the target, so the map has no entry.
        const Counter end = static_cast<Counter>(c.amounts.size());
        const DiffCalcResult result = h.diff(calc, {}, vv({{P1, end}}));
        EXPECT_EQ(entry_of(result, h.counter) != nullptr, c.present);
        EXPECT_EQ(entry_of(result, h.map), nullptr);
    }
}

TEST(DiffDriver, CounterBackwardsSubtractsWhatForwardsAdds) {
    DocHistory h;
    h.commit(P1, {}, {inc(h.counter, 2.5)});
    h.commit(P2, {}, {inc(h.counter, -7)});
    h.commit_latest(P2, {inc(h.counter, 4)});
    // Neither version contains the other. Going there takes away P1's 2.5 and adds P2's -7 + 4 =
    // -3, which makes -5.5; going back gives the same amount with the sign turned.
    const VersionVector from = vv({{P1, 1}});
    const VersionVector to = vv({{P2, 2}});
    DiffCalculator calc(Retain::Reusable);
    const DiffCalcResult there = h.diff(calc, from, to);
    const DiffCalcResult back = h.diff(calc, to, from);
    // The entry is dereferenced unchecked, so this works only on a result in which the counter
    // changed.
    const auto amount = [&](const DiffCalcResult& r) {
        return std::get<CounterDiff>(std::get<InnerDiff>(entry_of(r, h.counter)->diff))
            .amount.value();
    };
    EXPECT_EQ(amount(there), -5.5);
    EXPECT_EQ(amount(back), 5.5);
    // The counter reports Linear even for a move between concurrent versions and from a reusable
    // calculator, where a map reports Checkout.
    EXPECT_EQ(entry_of(there, h.counter)->mode, DiffCalcMode::Linear);
}

// A change visited in part: its ops from the cut on, each with the lamport of its own atom.
TEST(DiffDriver, APartlyVisitedChangeGivesEachOpItsOwnLamport) {
    // P2's op takes lamport 0, so P1's three ops get lamports 1, 2 and 3.
    DocHistory h;
    h.commit_latest(P2, {set(h.map, "other", 0)});
    const IdFull change =
        h.commit_latest(P1, {set(h.map, "k", 0), set(h.map, "k", 1), set(h.map, "k", 2)});
    ASSERT_EQ(change.lamport, 1u);
    DiffCalculator calc(Retain::Once);
    // Only P1's op at counter 1 lies between the versions. Its lamport is the change's 1 plus its
    // offset 1, so 2; taking the lamport of the change's start would give 1.
    const DiffCalcResult result = h.diff(calc, vv({{P1, 1}, {P2, 1}}), vv({{P1, 2}, {P2, 1}}));
    EXPECT_EQ(result.mode, DiffCalcMode::Linear);
    const CalcContainerDiff* map = entry_of(result, h.map);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->mode, DiffCalcMode::Linear);
    const MapDelta& delta = std::get<MapDelta>(std::get<InnerDiff>(map->diff));
    EXPECT_EQ(delta.updated.size(), 1u);
    EXPECT_EQ(delta.updated.at(InternalString("k")), (MapValue{VornValue::from_i64(1), 2, P1}));
}

// Children that a parent's diff brings into view, for a checkout (history path) and an import
// of a single line (recording path, which brings no child into view).
TEST(DiffDriver, ChildrenComingIntoViewAreRevived) {
    DocHistory h;
    // A child's container ID is made from the ID of the op that creates it, so that ID has to be
    // read before the commit uses it up.
    const ID plain = h.next_id(P1);
    h.commit_latest(P1, {h.set_child(h.map, "plain", plain)});
    const ID busy = h.next_id(P1);
    h.commit_latest(P1, {h.set_child(h.map, "busy", busy)});
    const ContainerIdx plain_idx = h.arena->register_container(DocHistory::child_map_id(plain));
    const ContainerIdx busy_idx = h.arena->register_container(DocHistory::child_map_id(busy));
    h.commit_latest(P1, {set(busy_idx, "x", 1)});
    const ID node = h.next_id(P1);
    h.commit_latest(P1, {h.create_node(node, std::nullopt, 1)});
    const ContainerIdx meta_idx = h.arena->register_container(DocHistory::child_map_id(node));
    const VersionVector to = vv({{P1, 4}});

    DiffCalculator checkout(Retain::Reusable);
    const DiffCalcResult result = h.diff(checkout, {}, to);
    // The five are the root map, the tree, the two child maps and the node's map.
    ASSERT_EQ(result.diffs.size(), 5u);
    const CalcContainerDiff* plain_entry = entry_of(result, plain_idx);
    ASSERT_NE(plain_entry, nullptr);
    // Nothing was ever written to this child, so it has no diff of its own; the entry exists only
    // to report that it came into view.
    EXPECT_TRUE(std::holds_alternative<NoDiff>(plain_entry->diff));
    EXPECT_TRUE(plain_entry->revived);
    EXPECT_EQ(plain_entry->mode, DiffCalcMode::Checkout);
    const CalcContainerDiff* busy_entry = entry_of(result, busy_idx);
    ASSERT_NE(busy_entry, nullptr);
    // This child has an op in the range, so its entry carries a real diff and the revived mark
    // together.
    EXPECT_TRUE(std::holds_alternative<InnerDiff>(busy_entry->diff));
    EXPECT_TRUE(busy_entry->revived);
    const CalcContainerDiff* meta_entry = entry_of(result, meta_idx);
    ASSERT_NE(meta_entry, nullptr);
    EXPECT_TRUE(std::holds_alternative<NoDiff>(meta_entry->diff));
    EXPECT_TRUE(meta_entry->revived);
    EXPECT_FALSE(entry_of(result, h.map)->revived);
    EXPECT_FALSE(entry_of(result, h.tree)->revived);
    // Parents come first.
    const auto position = [&](ContainerIdx idx) {
        // Entries lie in one vector, so the difference of the two pointers is the index in it.
        return entry_of(result, idx) - &result.diffs[0];
    };
    EXPECT_LT(position(h.map), position(plain_idx));
    EXPECT_LT(position(h.map), position(busy_idx));
    EXPECT_LT(position(h.tree), position(meta_idx));

    DiffCalculator import(Retain::Once);
    const DiffCalcResult linear = h.diff(import, {}, to);
    EXPECT_EQ(linear.mode, DiffCalcMode::Linear);
    EXPECT_EQ(entry_of(linear, plain_idx), nullptr);
    EXPECT_EQ(entry_of(linear, meta_idx), nullptr);
    // Here the child is listed because of its own op at counter 2, not because its parent brought
    // it in.
    ASSERT_NE(entry_of(linear, busy_idx), nullptr);
    EXPECT_FALSE(entry_of(linear, busy_idx)->revived);
}

// A child map's own ops are undone when a checkout goes back before them, and the parent's
// register goes with them.
TEST(DiffDriver, CheckoutBackReachesNestedChildren) {
    // The chain is root map, outer (P1's counter 0), inner (P2's counter 0), and "deep" is written
    // by P1's counter 1. At {P1: 1} only outer exists.
    DocHistory h;
    const ID outer = h.next_id(P1);
    h.commit_latest(P1, {h.set_child(h.map, "outer", outer)});
    const ContainerIdx outer_idx = h.arena->register_container(DocHistory::child_map_id(outer));
    const ID inner = h.next_id(P2);
    h.commit_latest(P2, {h.set_child(outer_idx, "inner", inner)});
    const ContainerIdx inner_idx = h.arena->register_container(DocHistory::child_map_id(inner));
    h.commit_latest(P1, {set(inner_idx, "deep", 7), inc(h.counter, 1)});
    DiffCalculator calc(Retain::Reusable);
    // One calculator serves all four moves, so what it kept from one is in place for the next, in
    // both directions.
    for (const auto& [from, to] :
         {std::pair{h.oplog.vv(), VersionVector{}}, std::pair{VersionVector{}, h.oplog.vv()},
          std::pair{h.oplog.vv(), vv({{P1, 1}})}, std::pair{vv({{P1, 1}}), h.oplog.vv()}}) {
        h.expect_reaches(calc, from, to);
    }
    const DiffCalcResult result = h.diff(calc, {}, h.oplog.vv());
    ASSERT_NE(entry_of(result, inner_idx), nullptr);
    // Two parents lie above this map, so coming into view has to pass down through outer and not
    // stop at the root's direct children.
    EXPECT_TRUE(entry_of(result, inner_idx)->revived);
}

// A container of a kind this build does not know never changes.
TEST(DiffDriver, UnknownContainersAreLeftOut) {
    DocHistory h;
    const ContainerIdx unknown = h.arena->register_container(
        ContainerID::root(InternalString("future"), ContainerType::unknown(9)));
    ContainerCalculator calc(unknown);
    EXPECT_NE(calc.get<UnknownCalculator>(), nullptr);
    // Both ops are in the range, so the map's entry shows that the computation did run past the
    // unknown container.
    h.commit_latest(P1, {inc(unknown, 1), set(h.map, "k", 1)});
    DiffCalculator driver(Retain::Reusable);
    const DiffCalcResult result = h.diff(driver, {}, vv({{P1, 2}}));
    EXPECT_EQ(entry_of(result, unknown), nullptr);
    EXPECT_NE(entry_of(result, h.map), nullptr);
    // The container was visited and has a calculator, unlike one refused by a filter; it just
    // yields no diff.
    EXPECT_NE(driver.find_calc(unknown), nullptr);
}

// get returns null when the calculator is of another kind, so each check names the one kind its
// container must have.
TEST(ContainerCalculator, KindFollowsTheContainerType) {
    DocHistory h;
    EXPECT_NE(ContainerCalculator(h.map).get<MapCalculator>(), nullptr);
    EXPECT_NE(ContainerCalculator(h.tree).get<TreeCalculator>(), nullptr);
    EXPECT_NE(ContainerCalculator(h.counter).get<CounterCalculator>(), nullptr);
    EXPECT_NE(ContainerCalculator(h.list).get<ListCalculator>(), nullptr);
    EXPECT_NE(ContainerCalculator(h.text).get<RichtextCalculator>(), nullptr);
    const ContainerIdx movable = h.arena->register_container(
        ContainerID::root(InternalString("movable"), ContainerType::MovableList));
    EXPECT_NE(ContainerCalculator(movable).get<MovableListCalculator>(), nullptr);
    // A movable list has a calculator of its own and must not be reachable as a plain list.
    EXPECT_EQ(ContainerCalculator(movable).get<ListCalculator>(), nullptr);
}

}  // namespace
}  // namespace vorn
