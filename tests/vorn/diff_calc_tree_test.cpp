// The tree diff: the items that take a tree from one version to another, through the replay
// cache that persists in the history cache, and the items a recording pass keeps.
#include <gtest/gtest.h>

#include "diff_calc_tree_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace tree_diff_test;
using testing::vv;

// The id names the op that put the node where the item leaves it, in both directions: rewinding a
// move expects the id of the earlier op whose placement comes back. An UnCreate leaves the node
// nowhere, so it is paired with kNoTreeOpId.
TreeDeltaItem item(TreeID target, TreeDeltaAction action, IdFull id) {
    return {target, std::move(action), id};
}
// The map container that shares the node's own id. calculate_diff passes such ids to its callback
// for nodes that come into being or back from the deleted area, and TreeHistory::diff collects
// them in `revived`.
ContainerID meta(TreeID node) {
    return ContainerID::normal(node.id(), ContainerType::Map);
}

// The state at `from` with the diff applied equals the state built at `to`.
void expect_diff_reaches(TreeHistory& h, const VersionVector& from, const VersionVector& to) {
    // Both the starting and the expected state come from replaying sorted ops, never from a diff,
    // so an error in the replay cache cannot cancel itself out. The cache lives in h's op log, so
    // successive calls on one history continue from where the last diff left it.
    TreeState state = h.state_at(from);
    state.apply_diff(h.diff(from, to).delta.diff, DiffCalcMode::Checkout);
    EXPECT_EQ(state, h.state_at(to)) << debug(from) << " -> " << debug(to);
    tree_test::expect_consistent(state);
}

// The diff is empty because both ends are equal, yet the cache, which has not been used on this
// history before, must still have taken in both ops and stand at v.
TEST(TreeDiff, SameVersionGivesNothingAndLeavesTheCacheThere) {
    TreeHistory h;
    // next_id reads the peer's current counter, so it has to be called before the commit that
    // creates the node; afterwards it would name the following op.
    const TreeID a = h.next_id(P1);
    h.commit(P1, {}, create_op(a, std::nullopt, pos(1)));
    h.commit(P1, {{P1, 0}}, move_op(a, std::nullopt, pos(2)));
    const VersionVector v = vv({{P1, 2}});
    const TreeDiffRun run = h.diff(v, v);
    EXPECT_EQ(run.delta, TreeDelta{});
    EXPECT_EQ(run.mode, DiffCalcMode::Checkout);
    EXPECT_EQ(h.cache_version(), v);
}

// Two ops on one node give two items in each direction; they are not folded into a single net
// change. Going back, the move is undone first, which restores pos(1) under the create op's id,
// and then the create is undone.
TEST(TreeDiff, CreatedThenMovedReplaysInOrderAndRewindsBack) {
    TreeHistory h;
    const TreeID a = h.next_id(P1);
    const IdFull created = h.commit(P1, {}, create_op(a, std::nullopt, pos(1)));
    const IdFull moved = h.commit(P1, {{P1, 0}}, move_op(a, std::nullopt, pos(2)));

    const TreeDiffRun forward = h.diff({}, vv({{P1, 2}}));
    EXPECT_EQ(forward.delta.diff,
              (std::vector{item(a, A::Create{TreeParent::root(), pos(1)}, created),
                           item(a, A::Move{TreeParent::root(), pos(2)}, moved)}));
    // The node is reported once, for its Create item; the Move that follows adds nothing.
    EXPECT_EQ(forward.revived, std::vector{meta(a)});

    const TreeDiffRun back = h.diff(vv({{P1, 2}}), {});
    EXPECT_EQ(back.delta.diff, (std::vector{item(a, A::Move{TreeParent::root(), pos(1)}, created),
                                            item(a, A::UnCreate{}, kNoTreeOpId)}));
    EXPECT_TRUE(back.revived.empty());
    EXPECT_EQ(h.cache_version(), VersionVector{});
}

// Counters 0 and 1 create a and b, 2 puts b under a, and 3 and 4 are the moves that would close a
// loop. The first diff covers counters 2 to 4 and yields an item for 2 alone.
TEST(TreeDiff, MoveUnderItselfOrADescendantIsIgnored) {
    TreeHistory h;
    const TreeID a = h.next_id(P1);
    h.commit(P1, {}, create_op(a, std::nullopt, pos(1)));
    const TreeID b = h.next_id(P1);
    h.commit(P1, {{P1, 0}}, create_op(b, std::nullopt, pos(2)));
    const IdFull b_under_a = h.commit(P1, {{P1, 1}}, move_op(b, a, pos(1)));
    h.commit(P1, {{P1, 2}}, move_op(a, b, pos(1)));  // under its own child
    h.commit(P1, {{P1, 3}}, move_op(a, a, pos(1)));  // under itself

    EXPECT_EQ(h.diff(vv({{P1, 2}}), vv({{P1, 5}})).delta.diff,
              std::vector{item(b, A::Move{under(a), pos(1)}, b_under_a)});
    // Rewinding the two moves that took no effect gives nothing either.
    EXPECT_EQ(h.diff(vv({{P1, 5}}), vv({{P1, 3}})).delta, TreeDelta{});
    // The reference replay uses the tree state's own cycle checks, so this confirms that it
    // ignores the same two moves as the diff does.
    const TreeState state = h.state_at(vv({{P1, 5}}));
    EXPECT_EQ(state.get_node(a)->parent, TreeParent::root());
    EXPECT_EQ(state.get_node(b)->parent, under(a));
}

// The two creates are concurrent at lamport 0, the move of b under a has lamport 1 and the delete
// of a has lamport 2. Rewinding therefore passes through states where b is deleted along with a,
// then alive under it, then back at the top level.
TEST(TreeDiff, CheckingOutTheEmptyVersionUncreatesEveryNode) {
    TreeHistory h;
    const TreeID a = h.next_id(P1);
    h.commit(P1, {}, create_op(a, std::nullopt, pos(1)));
    const TreeID b = h.next_id(P2);
    h.commit(P2, {}, create_op(b, std::nullopt, pos(2)));
    h.commit(P2, {{P2, 0}, {P1, 0}}, move_op(b, a, pos(3)));
    h.commit(P1, {{P2, 1}}, delete_op(a));
    const VersionVector all = vv({{P1, 2}, {P2, 2}});

    TreeState state = h.state_at(all);
    const TreeDiffRun run = h.diff(all, {});
    // Keeps only the final item of each node. The intermediate placements met while rewinding are
    // not pinned down here; what matters is that each node ends uncreated.
    HashMap<TreeID, TreeDeltaItem> last;
    for (const TreeDeltaItem& i : run.delta.diff)
        last.insert_or_assign(i.target, i);
    ASSERT_EQ(last.size(), 2u);
    for (const TreeID node : {a, b})
        EXPECT_EQ(last.at(node), item(node, A::UnCreate{}, kNoTreeOpId));
    state.apply_diff(run.delta.diff, DiffCalcMode::Checkout);
    EXPECT_TRUE(state.node_ids().empty());
}

// The versions used are 4 (all alive), 5 (a deleted) and 6 (a moved back). Deleting a gives one
// item, since its descendants stay attached and go with it. Its return needs a Create for each
// descendant, with a parent listed before its children so that the list can be applied from front
// to back.
TEST(TreeDiff, NodeBackFromTheDeletedAreaBringsItsSubtree) {
    TreeHistory h;
    const TreeID a = h.next_id(P1);
    h.commit(P1, {}, create_op(a, std::nullopt, pos(5)));
    const TreeID c1 = h.next_id(P1);
    const IdFull c1_id = h.commit(P1, {{P1, 0}}, create_op(c1, a, pos(0x40)));
    const TreeID c2 = h.next_id(P1);
    const IdFull c2_id = h.commit(P1, {{P1, 1}}, create_op(c2, a, pos(0x20)));
    const TreeID d = h.next_id(P1);
    const IdFull d_id = h.commit(P1, {{P1, 2}}, create_op(d, c2, pos(1)));
    const IdFull deleted = h.commit(P1, {{P1, 3}}, delete_op(a));
    const IdFull back = h.commit(P1, {{P1, 4}}, move_op(a, std::nullopt, pos(6)));

    EXPECT_EQ(h.diff(vv({{P1, 4}}), vv({{P1, 5}})).delta.diff,
              std::vector{item(a, A::Delete{TreeParent::deleted(), std::nullopt}, deleted)});
    // Each family together in sibling order; the last child's subtree first.
    const TreeDiffRun run = h.diff(vv({{P1, 5}}), vv({{P1, 6}}));
    // c2 comes before c1 because siblings go by position, 0x20 before 0x40, and not by creation.
    // Descendants carry the ids of the ops that placed them; only a carries the id of the move
    // that brought it back.
    EXPECT_EQ(run.delta.diff, (std::vector{item(a, A::Create{TreeParent::root(), pos(6)}, back),
                                           item(c2, A::Create{under(a), pos(0x20)}, c2_id),
                                           item(c1, A::Create{under(a), pos(0x40)}, c1_id),
                                           item(d, A::Create{under(c2), pos(1)}, d_id)}));
    EXPECT_EQ(run.revived, (std::vector{meta(a), meta(c2), meta(c1), meta(d)}));
    // Rewinding the return puts the node back where the delete op left it.
    EXPECT_EQ(h.diff(vv({{P1, 6}}), vv({{P1, 5}})).delta.diff,
              std::vector{item(a, A::Delete{TreeParent::deleted(), std::nullopt}, deleted)});
}

// The action depends on which side of the deleted area the node leaves and enters, not on the kind
// of op: alive to deleted is Delete, deleted to deleted is MoveInDelete, and deleted to alive is
// Create. A move under a deleted node thus counts as a deletion.
TEST(TreeDiff, MovesIntoAndWithinTheDeletedArea) {
    TreeHistory h;
    const TreeID x = h.next_id(P1);
    h.commit(P1, {}, create_op(x, std::nullopt, pos(1)));
    const TreeID z = h.next_id(P1);
    h.commit(P1, {{P1, 0}}, create_op(z, std::nullopt, pos(2)));
    const TreeID y = h.next_id(P1);
    h.commit(P1, {{P1, 1}}, create_op(y, std::nullopt, pos(3)));
    // Holds the ops from counter 3 on, so ids[i] has counter i + 3.
    std::vector<IdFull> ids;
    ids.push_back(h.commit(P1, {{P1, 2}}, delete_op(x)));
    ids.push_back(h.commit(P1, {{P1, 3}}, delete_op(z)));
    ids.push_back(h.commit(P1, {{P1, 4}}, move_op(y, x, pos(7))));
    ids.push_back(h.commit(P1, {{P1, 5}}, move_op(y, z, pos(8))));
    ids.push_back(h.commit(P1, {{P1, 6}}, move_op(y, std::nullopt, pos(9))));
    // A move aimed at the deleted root carries a position, which its Delete item keeps as pos(10);
    // the delete ops above have none.
    ids.push_back(h.commit(P1, {{P1, 7}}, move_op(y, kDeletedTreeRoot, pos(10))));

    const auto no_key = std::optional<FractionalIndex>();
    EXPECT_EQ(h.diff(vv({{P1, 3}}), vv({{P1, 9}})).delta.diff,
              (std::vector{
                  item(x, A::Delete{TreeParent::deleted(), no_key}, ids[0]),
                  item(z, A::Delete{TreeParent::deleted(), no_key}, ids[1]),
                  item(y, A::Delete{under(x), pos(7)}, ids[2]),
                  item(y, A::MoveInDelete{under(z), pos(8)}, ids[3]),
                  item(y, A::Create{TreeParent::root(), pos(9)}, ids[4]),
                  item(y, A::Delete{TreeParent::deleted(), pos(10)}, ids[5]),
              }));
    expect_diff_reaches(h, vv({{P1, 9}}), vv({{P1, 3}}));
}

// Two concurrent moves that would close a loop: at the merged version the later one in
// (lamport, peer) order is ignored, but on its own branch it takes effect. Leaving the other
// branch must decide it afresh, not keep the flag it got beside that branch.
TEST(TreeDiff, LeavingABranchRedecidesTheMovesThatStay) {
    TreeHistory h;
    const TreeID a = h.next_id(P1);
    h.commit(P1, {}, create_op(a, std::nullopt, pos(1)));
    const TreeID b = h.next_id(P1);
    h.commit(P1, {{P1, 0}}, create_op(b, std::nullopt, pos(2)));
    // This move and the next both get lamport 2, so the peer breaks the tie: P1's move of a under
    // b wins at the merged version and P2's is ignored. Without P1's move, P2's takes effect.
    h.commit(P1, {{P1, 1}}, move_op(a, b, pos(1)));
    h.commit(P2, {{P1, 1}}, move_op(b, a, pos(1)));
    const VersionVector merged = vv({{P1, 3}, {P2, 1}});
    const VersionVector p2_only = vv({{P1, 2}, {P2, 1}});
    const VersionVector p1_only = vv({{P1, 3}});

    EXPECT_EQ(h.state_at(p2_only).get_node(b)->parent, under(a));
    // Each pair starts at the version where the one before it ended, so the cache carries its
    // decisions from step to step. The last two pairs switch between versions of which neither
    // contains the other, so one diff must both rewind and apply ops.
    for (const auto& [from, to] :
         std::vector<std::pair<VersionVector, VersionVector>>{{{}, merged},
                                                              {merged, p2_only},
                                                              {p2_only, merged},
                                                              {merged, p1_only},
                                                              {p1_only, p2_only},
                                                              {p2_only, p1_only}}) {
        expect_diff_reaches(h, from, to);
    }
}

// A peer that worked apart made ops with small lamports: leaving its branch must rewind them
// even when the other side's ops all sort later.
TEST(TreeDiff, OpsWithSmallLamportsOfTheBranchLeftAreRewound) {
    TreeHistory h;
    const TreeID a = h.next_id(P1);
    h.commit(P1, {}, create_op(a, std::nullopt, pos(1)));
    // These moves get lamports 1 to 5. The create of n below depends on nothing and gets lamport
    // 0, so it sorts right after the create of a and before all five moves.
    for (Counter c = 1; c < 6; ++c)
        h.commit(P1, {{P1, c - 1}}, move_op(a, std::nullopt, pos(static_cast<uint8_t>(c + 1))));
    const TreeID n = h.next_id(P2);
    h.commit(P2, {}, create_op(n, std::nullopt, pos(9)));
    const VersionVector merged = vv({{P1, 6}, {P2, 1}});

    expect_diff_reaches(h, {}, merged);
    std::vector<TreeDeltaItem> of_n;
    // Only n's items are compared, as this test does not fix what the diff says about a. Naming a
    // member of the returned run keeps the whole temporary alive for the loop.
    for (const TreeDeltaItem& i : h.diff(merged, vv({{P1, 6}})).delta.diff)
        if (i.target == n) of_n.push_back(i);
    EXPECT_EQ(of_n, std::vector{item(n, A::UnCreate{}, kNoTreeOpId)});
    expect_diff_reaches(h, merged, vv({{P1, 6}}));
}

// The import of a remote op that sorts before the local ones: the result is the one a replica
// that had the remote op first reaches.
TEST(TreeDiff, ImportOfAnEarlierConcurrentMoveConverges) {
    TreeHistory h;
    const TreeID a = h.next_id(P1);
    h.commit(P1, {}, create_op(a, std::nullopt, pos(1)));
    const TreeID b = h.next_id(P1);
    h.commit(P1, {{P1, 0}}, create_op(b, std::nullopt, pos(2)));
    h.commit(P2, {{P1, 1}}, move_op(a, b, pos(1)));
    // This create takes lamport 2, which pushes the local move of b to lamport 3, behind P2's move
    // at lamport 2. Without it the two moves would tie at lamport 2 and P1's would sort first,
    // reversing the outcome.
    const TreeID c = h.next_id(P1);
    h.commit(P1, {{P1, 1}}, create_op(c, std::nullopt, pos(3)));
    h.commit(P1, {{P1, 2}}, move_op(b, a, pos(1)));
    const VersionVector local = vv({{P1, 4}});
    const VersionVector remote = vv({{P1, 2}, {P2, 1}});
    const VersionVector merged = vv({{P1, 4}, {P2, 1}});

    const TreeState expected = h.state_at(merged);
    EXPECT_EQ(expected.get_node(a)->parent, under(b));
    EXPECT_EQ(expected.get_node(b)->parent, TreeParent::root());
    expect_diff_reaches(h, {}, local);
    // Locally b already stands under a. Importing P2's earlier move makes that later one a loop,
    // so the diff has to take b back to the top level as well as put a under it.
    expect_diff_reaches(h, local, merged);
    expect_diff_reaches(h, remote, merged);
}

// Ops no honest peer makes: a node placed under itself, and a move under a node before any op
// made that node, which a later create then tries to place under its would-be child. Neither
// may close a loop.
TEST(TreeDiff, OpsThatWouldCloseALoopFromDamagedHistoryTakeNoEffect) {
    TreeHistory h;
    const TreeID y = h.next_id(P1);
    const IdFull y_created = h.commit(P1, {}, create_op(y, std::nullopt, pos(1)));
    // The id that P2's first op will get, written out here because y is moved under x before that
    // op is committed.
    const TreeID x{P2, 0};
    const IdFull y_moved = h.commit(P1, {{P1, 0}}, move_op(y, x, pos(2)));
    h.commit(P2, {{P1, 1}}, create_op(x, y, pos(3)));
    const TreeID self = h.next_id(P2);
    h.commit(P2, {{P2, 0}}, create_op(self, self, pos(4)));
    const VersionVector all = vv({{P1, 2}, {P2, 2}});

    // Moving y under the still unknown x does take effect. The create of x under y would then
    // close a loop, and self names itself as parent, so neither gives an item. Rewinding is silent
    // about those two as well.
    EXPECT_EQ(h.diff({}, all).delta.diff,
              (std::vector{item(y, A::Create{TreeParent::root(), pos(1)}, y_created),
                           item(y, A::Move{under(x), pos(2)}, y_moved)}));
    EXPECT_EQ(h.diff(all, {}).delta.diff,
              (std::vector{item(y, A::Move{TreeParent::root(), pos(1)}, y_created),
                           item(y, A::UnCreate{}, kNoTreeOpId)}));
}

// A move of a node ordered before the op that creates it: rewinding the create leaves the node
// where the move put it, and only rewinding the move takes it away.
TEST(TreeDiff, MoveOrderedBeforeTheCreateFromDamagedHistory) {
    TreeHistory h;
    const TreeID x{P2, 0};
    const IdFull moved = h.commit(P1, {}, move_op(x, std::nullopt, pos(1)));
    const IdFull created = h.commit(P2, {{P1, 0}}, create_op(x, std::nullopt, pos(2)));
    const VersionVector all = vv({{P1, 1}, {P2, 1}});

    EXPECT_EQ(h.diff({}, all).delta.diff,
              (std::vector{item(x, A::Create{TreeParent::root(), pos(1)}, moved),
                           item(x, A::Move{TreeParent::root(), pos(2)}, created)}));
    EXPECT_EQ(h.diff(all, {}).delta.diff,
              (std::vector{item(x, A::Move{TreeParent::root(), pos(1)}, moved),
                           item(x, A::UnCreate{}, kNoTreeOpId)}));
}

// --- Recording passes ---

struct FedOp {
    Op op;
    PeerID peer;
    Lamport lamport;
};

// Builds an op that is fed straight to a calculator and never committed to the log. The lamport
// comes before the counter, the same order as in IdFull.
FedOp fed(ContainerIdx tree, PeerID peer, Lamport lamport, Counter counter, TreeOp op) {
    return {Op{TreeOpRef(std::make_shared<const TreeOp>(std::move(op))), counter, tree}, peer,
            lamport};
}

// Nothing is committed to h, so the items can come only from the fed ops. They are translated one
// by one without looking at the tree: a is moved under b before b is created, and a create under
// the deleted root stays a Create.
TEST(TreeCalculator, RecordingPassesKeepOneItemPerOp) {
    TreeHistory h;
    const TreeID a{P1, 0};
    const TreeID b{P1, 1};
    const std::vector<FedOp> ops{
        fed(h.tree, P1, 0, 0, create_op(a, std::nullopt, pos(1))),
        fed(h.tree, P2, 5, 0, move_op(a, b, pos(2))),
        fed(h.tree, P1, 3, 1, delete_op(a)),
        fed(h.tree, P3, 3, 0, create_op(b, kDeletedTreeRoot, pos(3))),
    };
    const std::vector<TreeDeltaItem> in_feeding_order{
        item(a, A::Create{TreeParent::root(), pos(1)}, {P1, 0, 0}),
        item(a, A::Move{under(b), pos(2)}, {P2, 5, 0}),
        item(a, A::Delete{TreeParent::deleted(), std::nullopt}, {P1, 3, 1}),
        item(b, A::Create{TreeParent::deleted(), pos(3)}, {P3, 3, 0}),
    };
    struct Case {
        DiffCalcMode mode;
        std::vector<size_t> order;  // of in_feeding_order
    };
    // Linear keeps the feeding order. ImportGreaterUpdates sorts by (lamport, peer): (0, P1), (3,
    // P1), (3, P3), (5, P2), which is the order 0, 2, 3, 1 with the tie at lamport 3 settled by
    // the peer.
    for (const Case& c : {Case{DiffCalcMode::Linear, {0, 1, 2, 3}},
                          Case{DiffCalcMode::ImportGreaterUpdates, {0, 2, 3, 1}}}) {
        TreeCalculator calc(h.tree);
        calc.begin_pass(h.oplog, {}, c.mode);
        for (const FedOp& f : ops) {
            calc.visit_op(h.oplog, OpInChange{f.op, f.peer, 0, 0, 1, f.lamport}, nullptr);
        }
        const VersionVector none;
        const Frontiers no_heads;
        size_t calls = 0;
        const auto result =
            calc.calculate_diff(h.tree, h.oplog, {none, none, no_heads, no_heads, none},
                                [&](const ContainerID&) { ++calls; });
        std::vector<TreeDeltaItem> expected;
        for (const size_t i : c.order)
            expected.push_back(in_feeding_order[i]);
        EXPECT_EQ(result.diff.diff, expected) << debug(c.mode);
        EXPECT_EQ(result.mode, c.mode);
        // Recording passes do not call back for created nodes, although two of the four items are
        // creates.
        EXPECT_EQ(calls, 0u);
        // The list was handed over; the pass keeps its mode until it ends.
        EXPECT_EQ(calc.recording_mode(), c.mode);
        EXPECT_TRUE(calc.calculate_diff(h.tree, h.oplog, {none, none, no_heads, no_heads, none},
                                        [](const ContainerID&) {})
                        .diff.diff.empty());
        calc.end_pass();
        EXPECT_EQ(calc.recording_mode(), std::nullopt);
    }
}

TEST(TreeCalculator, CheckoutAndImportPassesIgnoreFedOps) {
    TreeHistory h;
    const TreeID a = h.next_id(P1);
    const IdFull created = h.commit(P1, {}, create_op(a, std::nullopt, pos(1)));
    // An op that exists only in what is fed, so if these modes recorded their input it would show
    // up as a second item.
    const FedOp stray = fed(h.tree, P2, 9, 0, create_op({P2, 0}, std::nullopt, pos(2)));
    const VersionVector from;
    const VersionVector to = vv({{P1, 1}});
    const Frontiers from_f;
    const Frontiers to_f = h.oplog.dag().vv_to_frontiers(to);
    // Both modes share one history, so the second pass finds the cache at `to` and must first
    // return to the empty version.
    for (const DiffCalcMode mode : {DiffCalcMode::Checkout, DiffCalcMode::Import}) {
        TreeCalculator calc(h.tree);
        calc.begin_pass(h.oplog, from, mode);
        EXPECT_EQ(calc.recording_mode(), std::nullopt);
        calc.visit_op(h.oplog, OpInChange{stray.op, stray.peer, 0, 0, 1, stray.lamport}, &from);
        const auto result = calc.calculate_diff(h.tree, h.oplog, {from, to, from_f, to_f, from},
                                                [](const ContainerID&) {});
        EXPECT_EQ(result.diff.diff,
                  std::vector{item(a, A::Create{TreeParent::root(), pos(1)}, created)});
        // An Import pass also reports Checkout, because its items are computed between the two
        // versions in the same way.
        EXPECT_EQ(result.mode, DiffCalcMode::Checkout);
        calc.end_pass();
    }
}

}  // namespace
}  // namespace vorn
