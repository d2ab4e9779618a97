// The shared diff records: when a diff counts as empty, and how two diffs of one container
// compose for an event.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vorn/state/diff.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Builds small diffs by hand and checks them through the two variant types, InnerDiff and
// ResolvedDiff. Emptiness is asked of a freshly wrapped diff, while composition changes the first
// argument in place and takes the later diff as the second. The helper here pairs a value with its
// lamport and peer, so an expected map entry is compared together with the write that won it.
// Pairs that cannot be composed end the process, so they sit in a death test.
ResolvedMapValue map_value(int64_t v, Lamport lamport, PeerID peer) {
    return {VornValue::from_i64(v), IdLp{lamport, peer}};
}

TEST(DiffRecords, ACounterAmountIsEmptyOnlyWhenExactlyZero) {
    struct Case {
        double amount;
        bool empty;
    };
    // The tiny amounts would fail if the check used a tolerance instead of comparing with zero.
    // NaN compares unequal to zero, so it must count as not empty.
    const Case cases[] = {{0.0, true},     {1e-17, false},
                          {-1e-17, false}, {1e-15, false},
                          {-1e-15, false}, {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(is_empty(InnerDiff(CounterDiff{c.amount})), c.empty);
        EXPECT_EQ(is_empty(ResolvedDiff(CounterDiff{c.amount})), c.empty);
    }
}

TEST(DiffRecords, EmptinessOfEachKind) {
    EXPECT_TRUE(is_empty(InnerDiff(UnknownDiff{})));
    EXPECT_TRUE(is_empty(ResolvedDiff(UnknownDiff{})));
    EXPECT_TRUE(is_empty(InnerDiff(MapDelta{})));

    // A key with no value stands for a removal, so the map holds one entry and the diff still has
    // something to say.
    MapDelta removal;
    removal.updated.emplace(InternalString("k"), std::nullopt);
    EXPECT_FALSE(is_empty(InnerDiff(removal)));

    ListDeltaRope<VornValue> deletes_only;
    deletes_only.push_delete(2);
    EXPECT_FALSE(is_empty(ResolvedDiff(deletes_only)));
    EXPECT_TRUE(is_empty(ResolvedDiff(ListDeltaRope<VornValue>{})));
    EXPECT_TRUE(is_empty(ResolvedDiff(TextDeltaRope{})));
    EXPECT_TRUE(is_empty(InnerDiff(MovableListInnerDelta{})));
    EXPECT_TRUE(is_empty(InnerDiff(Delta{})));
}

TEST(DiffRecords, MapComposeKeepsTheGreaterWriteAndTheEarlierOnATie) {
    ResolvedMapDelta first;
    first.updated.emplace(InternalString("a"), map_value(1, 5, 1));
    first.updated.emplace(InternalString("b"), map_value(2, 5, 1));
    first.updated.emplace(InternalString("c"), map_value(3, 5, 1));
    ResolvedMapDelta later;
    later.updated.emplace(InternalString("a"), map_value(10, 6, 1));  // greater: wins
    later.updated.emplace(InternalString("b"), map_value(20, 5, 1));  // tie: first stays
    // Peer 9 is greater than peer 1, so this entry also shows that the lamport is compared before
    // the peer.
    later.updated.emplace(InternalString("c"), map_value(30, 4, 9));  // older: loses
    later.updated.emplace(InternalString("d"), map_value(40, 1, 1));  // new key

    ResolvedDiff diff = first;
    compose(diff, later);
    const auto& updated = std::get<ResolvedMapDelta>(diff).updated;
    ASSERT_EQ(updated.size(), 4u);
    EXPECT_EQ(updated.at(InternalString("a")), map_value(10, 6, 1));
    EXPECT_EQ(updated.at(InternalString("b")), map_value(2, 5, 1));
    EXPECT_EQ(updated.at(InternalString("c")), map_value(3, 5, 1));
    EXPECT_EQ(updated.at(InternalString("d")), map_value(40, 1, 1));
}

TEST(DiffRecords, SequencesTreesAndCountersCompose) {
    ListDeltaRope<VornValue> insert_two;
    insert_two.push_insert(ListValueRun<VornValue>{VornValue::from_i64(1), VornValue::from_i64(2)});
    ListDeltaRope<VornValue> delete_first;
    // The delete falls on the first value inserted above, so the two cancel: one value is left, in
    // a single item, and no delete remains.
    delete_first.push_delete(1);
    ResolvedDiff list = insert_two;
    compose(list, delete_first);
    const auto& rope = std::get<ListDeltaRope<VornValue>>(list);
    EXPECT_EQ(rope.data_len(), 1u);
    EXPECT_EQ(rope.delta_len(), 1u);

    // Tree items are joined end to end, the earlier diff's first, because they must be replayed in
    // that order.
    TreeDiff first{{TreeDiffItem{TreeID{1, 0}, TreeDiffAction::Delete{TreeParent::root(), 0}}}};
    TreeDiff second{{TreeDiffItem{TreeID{2, 0}, TreeDiffAction::Delete{TreeParent::root(), 0}}}};
    ResolvedDiff tree = first;
    compose(tree, second);
    const auto& items = std::get<TreeDiff>(tree).diff;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].target, (TreeID{1, 0}));
    EXPECT_EQ(items[1].target, (TreeID{2, 0}));

    // 1.5 - 0.25 is 1.25, and binary floating point holds these three numbers exactly, so plain
    // equality works.
    ResolvedDiff counter = CounterDiff{1.5};
    compose(counter, CounterDiff{-0.25});
    EXPECT_EQ(std::get<CounterDiff>(counter).amount.value(), 1.25);
}

TEST(DiffRecordsDeathTest, ComposingMismatchedOrUnknownDiffsIsFatal) {
    ResolvedDiff counter = CounterDiff{1};
    EXPECT_DEATH(compose(counter, TreeDiff{}), "composing diffs of different kinds");
    // Both sides are of the same kind here, yet composing still stops: nothing is known about how
    // an unknown change would combine.
    ResolvedDiff unknown = UnknownDiff{};
    EXPECT_DEATH(compose(unknown, UnknownDiff{}), "composing diffs of an unknown container");
}

}  // namespace
}  // namespace vorn
