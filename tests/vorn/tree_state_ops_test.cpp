// Changing a tree state: local ops with their checks, and diffs applied in every mode, with
// and without the event report.
#include <gtest/gtest.h>

#include "tree_state_test_support.h"
#include "vorn/state/tree/tree_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace tree_test;

// Builds a small five-node tree, changes it and compares parents, child orders, indexes and
// reports with values worked out by hand. Local ops go through apply_local_op, which answers with
// the containers removed or with an error. Lists of delta items go through apply_diff, or through
// apply_diff_and_convert when the visible changes are wanted as well. The loops over modes and
// event cases copy the fixture's state first, so one round cannot disturb the next. The last test
// needs no fixture: it drives two states built in different ways through the same steps and
// compares their answers.
constexpr TreeID kA{1, 0}, kB{1, 1}, kC{1, 2}, kD{1, 3}, kE{1, 4}, kNew{2, 0};
constexpr Mode kAllModes[] = {Mode::Checkout, Mode::Import, Mode::ImportGreaterUpdates,
                              Mode::Linear};

// True for the modes that refuse a placement under a parent the tree does not hold; Checkout and
// Linear take such an item. Cycles do not split the modes the same way, since Linear also skips a
// move under the node's own descendant.
bool checks(Mode mode) {
    return mode == Mode::Import || mode == Mode::ImportGreaterUpdates;
}

// A parent of nullopt means the top level, not the deleted root.
TreeOp create_op(TreeID target, std::optional<TreeID> parent, FractionalIndex position) {
    return {TreeOp::Kind::Create, target, parent, std::move(position)};
}

// Top level: A, B. Under A: C, D. Under C: E.
class TreeStateOps : public ::testing::Test {
protected:
    // The nodes are listed parents first, so each create finds its parent in place. A failed
    // ASSERT in SetUp keeps the test body from running on half a tree.
    void SetUp() override {
        const struct {
            TreeID target;
            std::optional<TreeID> parent;
            uint8_t key;
        } nodes[] = {
            {kA, {}, 0x80}, {kB, {}, 0x90}, {kC, kA, 0x80}, {kD, kA, 0x90}, {kE, kC, 0x80}};
        // Lamports run 0 to 4 in step with the counters, so each setup op has the same number for
        // both.
        Lamport lamport = 0;
        for (const auto& n : nodes) {
            ASSERT_TRUE(state.apply_local_op(create_op(n.target, n.parent, key({n.key})),
                                             op(1, lamport, n.target.counter)));
            ++lamport;
        }
        // Ends at 5, the first lamport that setup has not used.
        next = lamport;
    }
    // Ids come from peer 3 with rising lamports, so they never equal an id from setup, which is
    // all peer 1. Every call uses up a lamport, even when the op it goes to is then refused.
    IdFull next_op() { return op(3, next++); }

    TreeState state{kTreeIdx, 1};
    Lamport next = 0;
};

// The peer is 99 here to show that it plays no part in the seed: the first draw has to match that
// of a generator seeded with 0. Both sides are drawn from once, so a further comparison would have
// to advance both again.
TEST(TreeStateNew, EmptyWithUnjitteredKeysAndAGeneratorSeededWithZero) {
    TreeState state(kTreeIdx, 99);
    EXPECT_EQ(state.idx(), kTreeIdx);
    EXPECT_EQ(state.peer(), 99u);
    EXPECT_TRUE(state.node_ids().empty());
    EXPECT_EQ(state.children(TreeParent::root()), nullptr);
    EXPECT_EQ(state.jitter(), 0);
    ChaCha12Rng zero = ChaCha12Rng::seed_from_u64(0);
    EXPECT_EQ(state.rng().next_u32(), zero.next_u32());
    state.set_jitter(4);
    EXPECT_EQ(state.jitter(), 4);
}

// D starts second under A and moves to the top level with key 0x70. That is below A's 0x80 and B's
// 0x90, so it lands first. A move that leaves the node live returns an empty list of removed
// containers.
TEST_F(TreeStateOps, LocalCreatesAndMovesPlaceNodesInKeyOrder) {
    EXPECT_EQ(child_ids(state, TreeParent::root()), (std::vector{kA, kB}));
    EXPECT_EQ(child_ids(state, under(kA)), (std::vector{kC, kD}));
    EXPECT_EQ(state.index_of_child(kD), 1u);

    const auto removed =
        state.apply_local_op({TreeOp::Kind::Move, kD, std::nullopt, key({0x70})}, next_op());
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->empty());
    EXPECT_EQ(child_ids(state, TreeParent::root()), (std::vector{kD, kA, kB}));
    EXPECT_EQ(child_ids(state, under(kA)), (std::vector{kC}));
    // 3@5 is the first id next_op gives out, because setup used lamports 0 to 4. It replaces the
    // id of the op that created D.
    EXPECT_EQ(state.get_node(kD)->last_move_id, op(3, 5));
    expect_consistent(state);
}

// The three parents are A itself, its child C and its grandchild E, so the check has to cover the
// node itself and walk more than one level up. The whole state is compared after each refusal,
// because the check must come before anything is changed.
TEST_F(TreeStateOps, LocalMovesThatWouldCloseACycleAreRefused) {
    const TreeState before = state;
    for (const TreeID parent : {kA, kC, kE}) {
        SCOPED_TRACE(debug(parent));
        const auto moved =
            state.apply_local_op({TreeOp::Kind::Move, kA, parent, key({0x80})}, next_op());
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), VornError(VornTreeError::CyclicMoveError{}));
        EXPECT_EQ(state, before);
    }
}

// The error carries the id of the missing parent, not that of the node being moved.
TEST_F(TreeStateOps, LocalMoveUnderAnUnknownParentIsRefused) {
    const TreeState before = state;
    const TreeID unknown{8, 8};
    const auto moved =
        state.apply_local_op({TreeOp::Kind::Move, kB, unknown, key({0x80})}, next_op());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), VornError(VornTreeError::TreeNodeParentNotFound{unknown}));
    EXPECT_EQ(state, before);
}

// C has the child E and the sibling D. Only C itself changes parent: E stays at index 0 under C
// and counts as deleted through its ancestor, while D slides from index 1 to 0 under A.
TEST_F(TreeStateOps, LocalDeleteHidesTheNodeAndKeepsItsSubtree) {
    const auto removed =
        state.apply_local_op({TreeOp::Kind::Delete, kC, kDeletedTreeRoot, std::nullopt}, next_op());
    ASSERT_TRUE(removed);
    // Only the deleted node's own map container is returned; nothing is listed for E, although it
    // is hidden along with C.
    EXPECT_EQ(*removed, std::vector{ContainerID::normal(kC.id(), ContainerType::Map)});
    EXPECT_EQ(state.get_node(kC)->parent, TreeParent::deleted());
    EXPECT_EQ(state.get_node(kC)->position, std::nullopt);
    // Without a position there is no index to give, so the answer is nullopt rather than a place
    // among the deleted nodes.
    EXPECT_EQ(state.index_of_child(kC), std::nullopt);
    EXPECT_EQ(state.get_node(kE)->parent, under(kC));
    EXPECT_EQ(state.index_of_child(kE), 0u);
    EXPECT_EQ(state.index_of_child(kD), 0u);
    EXPECT_EQ(state.is_node_deleted(kE), true);
    EXPECT_EQ(state.is_node_deleted(kD), false);
    // Three answers are possible: true, false, and nullopt for an id the tree has never held.
    EXPECT_EQ(state.is_node_deleted(kNew), std::nullopt);
    expect_consistent(state);
}

// The second argument is a place, and the question is whether the node lies on the path from that
// place upwards, the place's own node included. That is why C is an ancestor of "under C". A node
// the tree does not hold is an ancestor of nothing, not even of the place under itself.
TEST_F(TreeStateOps, AncestryWalksThroughParents) {
    EXPECT_TRUE(state.is_ancestor_of(kA, under(kE)));
    EXPECT_TRUE(state.is_ancestor_of(kC, under(kC)));
    EXPECT_FALSE(state.is_ancestor_of(kE, under(kA)));
    EXPECT_FALSE(state.is_ancestor_of(kB, under(kE)));
    EXPECT_FALSE(state.is_ancestor_of(kA, TreeParent::root()));
    EXPECT_FALSE(state.is_ancestor_of(kA, TreeParent::deleted()));
    EXPECT_FALSE(state.is_ancestor_of(kNew, under(kNew)));
}

// Every mode applies every kind of item; only the import modes check Create and Move.
TEST_F(TreeStateOps, ApplyDiffInEveryMode) {
    for (const Mode mode : kAllModes) {
        SCOPED_TRACE(debug(mode));
        TreeState s = state;
        // The items build on one another. D goes to 0x85, after A at 0x80, and then receives the
        // new child. B is first deleted without a position and then given 0x70 inside the deleted
        // area, which must replace the missing one.
        const std::vector<TreeDeltaItem> items = {
            move(kD, TreeParent::root(), key({0x85}), op(3, 10)),
            remove(kB, op(3, 11)),
            move_in_delete(kB, TreeParent::deleted(), key({0x70}), op(3, 12)),
            create(kNew, under(kD), key({0x80}), op(2, 13)),
            uncreate(kE),
        };
        s.apply_diff(items, mode);
        EXPECT_EQ(child_ids(s, TreeParent::root()), (std::vector{kA, kD}));
        EXPECT_EQ(child_ids(s, TreeParent::deleted()), (std::vector{kB}));
        EXPECT_EQ(s.get_node(kB)->position, key({0x70}));
        EXPECT_EQ(child_ids(s, under(kD)), (std::vector{kNew}));
        // Un-creating removes the record itself, unlike a delete, which keeps the node under the
        // deleted root.
        EXPECT_EQ(s.get_node(kE), std::nullopt);
        EXPECT_EQ(child_ids(s, under(kC)), std::vector<TreeID>{});
        expect_consistent(s);
    }
}

TEST_F(TreeStateOps, ImportModesSkipRefusedPlacementsOthersApplyThem) {
    for (const Mode mode : kAllModes) {
        SCOPED_TRACE(debug(mode));
        TreeState s = state;
        // The child names its parent before the parent is made: only an unchecked diff takes
        // it. The cycle is refused in the import modes and never offered to the others.
        std::vector<TreeDeltaItem> items = {
            create(kNew, under({2, 1}), key({0x80}), op(2, 20)),
            create({2, 1}, TreeParent::root(), key({0x99}), op(2, 21)),
        };
        if (checks(mode)) items.push_back(move(kA, under(kE), key({0x80}), op(2, 22)));
        s.apply_diff(items, mode);
        // In the import modes the first item is dropped for good: making its parent in the second
        // item does not bring it back. So the order of items within a diff matters to those modes.
        EXPECT_EQ(s.has_node(kNew), !checks(mode));
        EXPECT_EQ(s.get_node(kA)->parent, TreeParent::root());
        expect_consistent(s);
    }
}

// A forged change can ask, in a straight line of history, for a node to go under its own
// descendant; the modes that replay recorded ops skip it, live or deleted, with or without
// the event report.
TEST_F(TreeStateOps, ReplayedOpsNeverCloseALoop) {
    for (const Mode mode : {Mode::Linear, Mode::ImportGreaterUpdates}) {
        for (const bool convert : {false, true}) {
            SCOPED_TRACE(debug(mode) + (convert ? " converted" : ""));
            TreeState s = state;
            // E hangs under C and C under A, so moving A under E would close a loop and is
            // skipped. The delete of C then goes through. The last item would put the deleted C
            // under its own child E, so it is skipped as well and C stays directly under the
            // deleted root.
            const std::vector<TreeDeltaItem> items = {
                move(kA, under(kE), key({0x80}), op(2, 20)),
                remove(kC, op(2, 21)),
                move_in_delete(kC, under(kE), std::nullopt, op(2, 22)),
            };
            if (convert) {
                // One entry for three items: the two skipped ones leave no trace in the report,
                // and C was at index 0 under A.
                EXPECT_EQ(s.apply_diff_and_convert(items, mode).diff,
                          (std::vector{TreeDiffItem{kC, D::Delete{under(kA), 0}}}));
            } else {
                s.apply_diff(items, mode);
            }
            EXPECT_EQ(s.get_node(kA)->parent, TreeParent::root());
            EXPECT_EQ(s.get_node(kC)->parent, TreeParent::deleted());
            EXPECT_EQ(s.get_node(kE)->parent, under(kC));
            expect_consistent(s);
        }
    }
}

TEST_F(TreeStateOps, UnCreateOfAnUnknownNodeIsIgnored) {
    // With no record to remove, the state must stay equal as a whole, not merely lack the node.
    const TreeState before = state;
    state.apply_diff(std::vector{uncreate(kNew)}, Mode::Checkout);
    EXPECT_EQ(state, before);
}

// Un-creating a node that hangs directly under the deleted root must take its pair out of the
// deleted root's list too: the state bytes list that family, and bringing the node back would
// meet its own stale pair.
TEST_F(TreeStateOps, UnCreatingADeletedNodeLeavesNoPairBehind) {
    // Kept so that the delete can be replayed below under the very id that made it. With a fresh
    // id the node would return at another position.
    const IdFull deleted_by = next_op();
    ASSERT_TRUE(state.apply_local_op({TreeOp::Kind::Delete, kB, kDeletedTreeRoot, std::nullopt},
                                     deleted_by));
    for (const bool events : {false, true}) {
        SCOPED_TRACE(events);
        TreeState s = state;
        // Both ways of applying must clean up alike. The report is empty for the un-create and for
        // the replayed delete, since B is hidden before and after each of them.
        const auto apply = [&](std::vector<TreeDeltaItem> items) {
            if (events)
                EXPECT_EQ(s.apply_diff_and_convert(items, Mode::Checkout), TreeDiff{});
            else
                s.apply_diff(items, Mode::Checkout);
        };
        apply({uncreate(kB)});
        EXPECT_EQ(child_ids(s, TreeParent::deleted()), std::vector<TreeID>{});
        expect_consistent(s);
        // Encoding and decoding walks the deleted root's family as well, so a pair left behind for
        // B would show up here even if the lookups in memory missed it.
        auto decoded = decode_tree_state(encode_tree_state(s), kTreeIdx, 1);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, s);

        // Replayed again, the same delete puts the node back with the same position.
        apply({move_in_delete(kB, TreeParent::deleted(), std::nullopt, deleted_by)});
        EXPECT_EQ(child_ids(s, TreeParent::deleted()), (std::vector{kB}));
        expect_consistent(s);
        decoded = decode_tree_state(encode_tree_state(s), kTreeIdx, 1);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(child_ids(*decoded, TreeParent::deleted()), (std::vector{kB}));
    }
}

// The report is compared whole and in order, so an empty one claims that the items changed nothing
// the user can see.
struct EventCase {
    const char* name;
    std::vector<TreeDeltaItem> items;
    Mode mode;
    std::vector<TreeDiffItem> report;
};

// Setup plus a deleted node X (1@5) holding a child Y (1@6).
TEST_F(TreeStateOps, ApplyDiffAndConvertReportsWhatTheUserSees) {
    constexpr TreeID kX{1, 5}, kY{1, 6};
    // X is created as the third top-level node and given a child before it is deleted, so Y stays
    // under X and is hidden only through it. The cases below thus have one node deleted directly
    // and one deleted by ancestry.
    state.apply_diff(
        std::vector{create(kX, TreeParent::root(), key({0xA0}), op(1, 5, 5)),
                    create(kY, under(kX), key({0x80}), op(1, 6, 6)), remove(kX, op(1, 7, 7))},
        Mode::Linear);
    // What is reported depends on whether the node was visible before and after the item. Visible
    // both times gives a Move, only before a Delete, only after a Create, and neither gives
    // nothing. Indexes are those at the moment of the item: E moved to the top level with 0x85
    // lands between A at 0x80 and B at 0x90, so its new index is 1 and its old one under C is 0. X
    // brought back with 0xA0 follows A and B, hence index 2.
    const EventCase cases[] = {
        {"move between live parents",
         {move(kE, TreeParent::root(), key({0x85}), op(3, 20))},
         Mode::Import,
         {{kE, D::Move{TreeParent::root(), 1, key({0x85}), under(kC), 0}}}},
        {"move of a live node under a deleted one",
         {move(kD, under(kX), key({0x85}), op(3, 20))},
         Mode::Import,
         {{kD, D::Delete{under(kA), 1}}}},
        {"move of a live node under a deleted one, unchecked",
         {move(kD, under(kX), key({0x85}), op(3, 20))},
         Mode::Linear,
         {{kD, D::Delete{under(kA), 1}}}},
        {"move of a deleted node back",
         {move(kX, under(kB), key({0x80}), op(3, 20))},
         Mode::Checkout,
         {{kX, D::Create{under(kB), 0, key({0x80})}}}},
        {"move within the deleted area",
         {move(kY, TreeParent::deleted(), key({0x80}), op(3, 20))},
         Mode::ImportGreaterUpdates,
         {}},
        {"move that would close a cycle",
         {move(kA, under(kE), key({0x80}), op(3, 20))},
         Mode::Import,
         {}},
        {"move under an unknown parent",
         {move(kA, under(kNew), key({0x80}), op(3, 20))},
         Mode::ImportGreaterUpdates,
         {}},
        {"create of a new node, then of one under it",
         {create(kNew, under(kD), key({0x80}), op(2, 20)),
          create({2, 1}, under(kNew), key({0x80}), op(2, 21))},
         Mode::Import,
         {{kNew, D::Create{under(kD), 0, key({0x80})}},
          {{2, 1}, D::Create{under(kNew), 0, key({0x80})}}}},
        {"create under a deleted node",
         {create(kNew, under(kY), key({0x80}), op(2, 20))},
         Mode::Checkout,
         {}},
        {"a node brought back, then its descendant",
         {create(kX, TreeParent::root(), key({0xA0}), op(3, 20)),
          create(kY, under(kX), key({0x80}), op(1, 6, 6))},
         Mode::Checkout,
         {{kX, D::Create{TreeParent::root(), 2, key({0xA0})}},
          {kY, D::Create{under(kX), 0, key({0x80})}}}},
        {"delete of a node with children",
         {remove(kA, op(3, 20))},
         Mode::Checkout,
         {{kA, D::Delete{TreeParent::root(), 0}}}},
        {"delete of a deleted node", {remove(kY, op(3, 20))}, Mode::Checkout, {}},
        {"move in delete",
         {move_in_delete(kY, TreeParent::deleted(), std::nullopt, op(3, 20))},
         Mode::Checkout,
         {}},
        {"un-create of a live node and of a deleted one",
         {uncreate(kE), uncreate(kY)},
         Mode::Checkout,
         {{kE, D::Delete{under(kC), 0}}}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        TreeState reported = state;
        TreeState silent = state;
        EXPECT_EQ(reported.apply_diff_and_convert(c.items, c.mode), TreeDiff{c.report});
        // Making the report must not affect the outcome, so the same items applied without it have
        // to leave an equal state.
        silent.apply_diff(c.items, c.mode);
        EXPECT_EQ(reported, silent);
        expect_consistent(reported);
    }
}

TEST_F(TreeStateOps, DeletingAndRestoringASubtreeReportsItsTopOnly) {
    TreeDiff gone = state.apply_diff_and_convert(std::vector{remove(kA, op(3, 20))}, Mode::Import);
    // C, D and E vanish along with A but get no entries of their own. A consumer of the report has
    // to drop the subtree itself.
    EXPECT_EQ(gone, (TreeDiff{{{kA, D::Delete{TreeParent::root(), 0}}}}));
    EXPECT_EQ(state.get_node(kC)->parent, under(kA));
    EXPECT_EQ(state.index_of_child(kD), 1u);
    // B's index is 0, not 1, because the deleted A no longer counts among the top-level nodes.
    EXPECT_EQ(state.to_diff(), (TreeDiff{{{kB, D::Create{TreeParent::root(), 0, key({0x90})}}}}));

    TreeDiff back = state.apply_diff_and_convert(
        std::vector{move(kA, TreeParent::root(), key({0x80}), op(3, 21))}, Mode::Import);
    EXPECT_EQ(back, (TreeDiff{{{kA, D::Create{TreeParent::root(), 0, key({0x80})}}}}));
    // Moving A back makes its whole subtree live again, so the full listing holds all five nodes
    // although the report named only A.
    EXPECT_EQ(state.to_diff().diff.size(), 5u);
}

// The forms are compared character by character. A Delete or MoveInDelete position is optional and
// prints as None or Some(...), while that of a Create prints bare.
TEST(TreeDiffTypes, DebugForms) {
    const TreeDeltaItem item = create({1, 0}, TreeParent::root(), key({0x80}), op(1, 2, 0));
    EXPECT_EQ(debug(item),
              "TreeDeltaItem { target: TreeID { peer: 1, counter: 0 }, action: Create { parent: "
              "Root, position: FractionalIndex([128]) }, last_effective_move_op_id: IdFull { "
              "peer: 1, lamport: 2, counter: 0 } }");
    EXPECT_EQ(debug(TreeDeltaAction(A::UnCreate{})), "UnCreate");
    EXPECT_EQ(debug(TreeDeltaAction(A::Delete{TreeParent::deleted(), std::nullopt})),
              "Delete { parent: Deleted, position: None }");
    EXPECT_EQ(debug(TreeDeltaAction(A::MoveInDelete{under({3, 4}), key({0x80})})),
              "MoveInDelete { parent: Node(TreeID { peer: 3, counter: 4 }), position: "
              "Some(FractionalIndex([128])) }");
    EXPECT_EQ(debug(TreeDelta{}), "TreeDelta{ diff: [\n]}");
    const std::string one = "TreeDelta{ diff: [\n\t" + debug(item) + ", \n]}";
    EXPECT_EQ(debug(TreeDelta{{item}}), one);
    // The second argument changes nothing here, since the list form already writes its own line
    // breaks and tabs.
    EXPECT_EQ(debug(TreeDelta{{item}}, true), one);

    EXPECT_EQ(
        debug(TreeDiff{
            {{{1, 0}, D::Move{TreeParent::root(), 1, key({0x80}), TreeParent::unexist(), 2}}}}),
        "TreeDiff { diff: [TreeDiffItem { target: TreeID { peer: 1, counter: 0 }, action: "
        "Move { parent: Root, index: 1, position: FractionalIndex([128]), old_parent: "
        "Unexist, old_index: 2 } }] }");
    EXPECT_EQ(debug(TreeDiffAction(D::Delete{TreeParent::root(), 0})),
              "Delete { old_parent: Root, old_index: 0 }");
}

// An op's parent has three readings: none is the top level, the reserved id kDeletedTreeRoot is
// the deleted root, and other ids name a node. The reserved id must not come out as a Node, or
// deleted nodes would seem to hang under an ordinary one.
TEST(TreeParent, FormsAndHash) {
    EXPECT_EQ(TreeParent::from_op_parent(std::nullopt), TreeParent::root());
    EXPECT_EQ(TreeParent::from_op_parent(kDeletedTreeRoot), TreeParent::deleted());
    EXPECT_EQ(TreeParent::from_op_parent(TreeID{4, 2}), under({4, 2}));
    EXPECT_EQ(debug(under({4, 2})), "Node(TreeID { peer: 4, counter: 2 })");
    EXPECT_EQ(debug(TreeParent::unexist()), "Unexist");
    // A Node parent hashes like its bare id; the other kinds by their variant index.
    EXPECT_EQ(hash_of(under({4, 2})), hash_of(TreeID{4, 2}));
    KeyHasher deleted;
    deleted.write_u64(2);
    EXPECT_EQ(hash_of(TreeParent::deleted()), deleted.finish());
}

// A long family made by one run of creates, as a transaction makes it, behaves as the same
// creates applied one by one, through moves inside it and out of it, a delete and a create
// undone.
TEST(TreeStateRun, ALongRunOfCreatesActsAsItsCreatesOneByOne) {
    // Tied to the constant so that the family stays longer than the shortest run if that changes.
    // It also has to exceed 20, because the last step below names counter 20.
    const size_t length = NodeTable::kShortestRun + 10;
    const auto keys = FractionalIndex::generate_n_evenly(std::nullopt, std::nullopt, length);
    ASSERT_TRUE(keys.has_value());
    std::vector<NewTreeChild> run;
    for (size_t i = 0; i < length; ++i) {
        // Counters and lamports both rise by one from child to child: the first is 0 with lamport
        // 100, the second 1 with lamport 101.
        const auto counter = static_cast<Counter>(i);
        run.push_back({{1, counter}, (*keys)[i], op(1, static_cast<Lamport>(100 + i), counter)});
    }
    TreeState made(kTreeIdx, 1);
    // The run is offered before it is placed; going on after a refusal would leave nothing
    // meaningful to compare.
    ASSERT_TRUE(made.takes_new_run(TreeParent::root(), run));
    made.place_new_run(TreeParent::root(), run);
    TreeState one_by_one(kTreeIdx, 1);
    for (const NewTreeChild& child : run) {
        ASSERT_TRUE(one_by_one.move_node(child.target, TreeParent::root(), child.id,
                                         child.position, true));
    }
    // Equality of the two states is not taken as enough: each lookup is asked on both sides as
    // well. The ASSERT leaves only this lambda, so the steps after it still run.
    const auto expect_alike = [&] {
        expect_consistent(made);
        EXPECT_EQ(made, one_by_one);
        ASSERT_EQ(made.node_count(), one_by_one.node_count());
        for (const TreeID id : one_by_one.node_ids()) {
            SCOPED_TRACE(debug(id));
            EXPECT_EQ(made.get_node(id), one_by_one.get_node(id));
            EXPECT_EQ(made.index_of_child(id), one_by_one.index_of_child(id));
            EXPECT_EQ(made.is_node_deleted(id), one_by_one.is_node_deleted(id));
        }
        EXPECT_EQ(made.alive_nodes_breadth_first(), one_by_one.alive_nodes_breadth_first());
    };
    expect_alike();

    // The steps add up rather than starting afresh. Node 5 goes under 7 first, so 20, moved under
    // 5 at the end, lies three levels deep.
    const std::vector<TreeDeltaItem> steps[] = {
        {move({1, 5}, under({1, 7}), key({0x80}), op(2, 500))},
        {move({1, 3}, TreeParent::root(), key({0xF0}), op(2, 501))},
        {remove({1, 9}, op(2, 502))},
        {uncreate({1, 12})},
        {move({1, 20}, under({1, 5}), key({0x80}), op(2, 503))},
    };
    for (const std::vector<TreeDeltaItem>& items : steps) {
        SCOPED_TRACE(debug(items.front()));
        made.apply_diff(items, Mode::Checkout);
        one_by_one.apply_diff(items, Mode::Checkout);
        // Comparing after every step makes the trace name the first step at which the two states
        // part.
        expect_alike();
    }
}

}  // namespace
}  // namespace vorn
