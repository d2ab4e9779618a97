// Deep values, cursor positions, the snapshot walk over reachable containers, and the reset
// after a failed load.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc_state_test_support.h"
#include "vorn/common/mergeable.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_state_test;
using ::testing::UnorderedElementsAre;

// Applies diffs to a DocState and checks what can be read back from it. Most tests register
// containers in the arena, link children to parents, apply a batch, and then ask for a deep value,
// a cursor position or the set of reachable containers. A parent is known in three places: the
// value that holds the child, the arena's link, and the child's own state. The snapshot walk
// starts at the roots, follows held values and fails when these disagree, so the order of linking,
// creating state and applying decides the outcome of each case.
TEST_F(DocStateFixture, TheDeepValueOfAContainerWithNoStateIsItsKindsEmptyValue) {
    const struct {
        ContainerType type;
        VornValue expected;
    } cases[] = {
        {ContainerType::Text, VornValue::from_str("")},
        {ContainerType::Map, VornValue::from_map({})},
        {ContainerType::List, VornValue::from_list({})},
        {ContainerType::MovableList, VornValue::from_list({})},
        {ContainerType::Tree, VornValue::from_list({})},
        {ContainerType::Counter, VornValue::from_double(0.0)},
        {ContainerType::unknown(9), VornValue::null()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_string(c.type));
        // The type is part of a root's ID, so the shared name "r" still gives a separate container
        // each time round. No diff is applied, so the result can come only from the type.
        EXPECT_EQ(value_of(root("r", c.type)), c.expected);
    }
}

TEST_F(DocStateFixture, DeepValuesReplaceChildrenAndMergeableMarkers) {
    const ContainerID parent = ContainerID::new_root("m", ContainerType::Map);
    const ContainerIdx map = arena->register_container(parent);
    const ContainerID list_id = ContainerID::normal(1, 5, ContainerType::List);
    const ContainerIdx list = child(list_id, map);
    // This ID is derived from the parent, the key and the type, so the marker stored under "k" is
    // enough to find the child. Unlike the list above, the child gets no explicit parent link
    // here.
    const ContainerID merged = ContainerID::new_mergeable_child(parent, "k", ContainerType::List);
    const ContainerIdx merged_idx = arena->register_container(merged);
    apply({inner(map, map_set("l", ref(list_id))),
           inner(map, map_set("k", new_mergeable_marker(parent, "k", ContainerType::List), 2)),
           inner(list, list_insert({num(1)})), inner(merged_idx, list_insert({num(2)}))});

    // Both kinds of child must come out as plain lists: the one held by reference and the one a
    // marker stands for. Neither the container reference nor the marker may show in the result.
    EXPECT_EQ(value_of(map), VornValue::from_map({{"l", VornValue::from_list({num(1)})},
                                                  {"k", VornValue::from_list({num(2)})}}));
}

TEST_F(DocStateFixture, CursorsWithoutAnAnchor) {
    const ContainerIdx text = root("t", ContainerType::Text);
    const ContainerIdx list = root("l", ContainerType::List);
    const ContainerID text_id = id_of(text);
    // No state anywhere: not found.
    EXPECT_EQ(state.find_position_of_id(text_id, std::nullopt, -1, true), std::nullopt);
    // Asking for mutable access creates the missing state, so the text changes from not found to
    // found but empty. With length 0, the start and the end are both position 0, which is why
    // sides -1 and 1 agree below.
    ASSERT_TRUE(state.store().with_state_mut(text).has_value());
    EXPECT_EQ(state.find_position_of_id(text_id, std::nullopt, -1, true),
              std::optional<uint64_t>(0));
    EXPECT_EQ(state.find_position_of_id(text_id, std::nullopt, 1, true),
              std::optional<uint64_t>(0));

    // The values get counters 0, 1 and 2. Without an anchor, side 0 gives the end of the list, 3;
    // anchored to counter 1, the cursor gives the index of the second value, 1.
    apply({inner(list, list_insert({num(1), num(2), num(3)}))});
    EXPECT_EQ(state.find_position_of_id(id_of(list), std::nullopt, 0, false),
              std::optional<uint64_t>(3));
    EXPECT_EQ(state.find_position_of_id(id_of(list), ID{1, 1}, 0, false),
              std::optional<uint64_t>(1));
}

TEST_F(DocStateFixture, AMovableListCursorCountsOnlyVisibleElements) {
    const ContainerIdx movable = root("ml", ContainerType::MovableList);
    apply({inner(movable, movable_insert(num(1), 0))}, 1);
    // Each insert retains the items already there, so the list grows at its end: elements 1, 2 and
    // 3 sit on items with counters 0, 1 and 2.
    apply({inner(movable, movable_insert(num(2), 1, 1))}, 2);
    apply({inner(movable, movable_insert(num(3), 2, 2))}, 3);
    // The first element moves to the end: its old item stays behind, invisible.
    MovableListInnerDelta move;
    move.list.push_back(MovableListDeltaItem::Retain{3});
    const IdFull moved{1, 9, 9};
    move.list.push_back(MovableListDeltaItem::Insert{{moved}});
    // The key, lamport 0 of peer 1, is the element made by the first insert. The delta points it
    // at the new item but carries no value ID and no new value, so the element keeps its value 1,
    // as the check below shows.
    move.elements.emplace(IdLp{0, 1}, ElementDelta{moved.idlp(), std::nullopt, VornValue(), false});
    apply({inner(movable, std::move(move), DiffCalcMode::Checkout)}, 4, EventTrigger::Checkout);
    ASSERT_EQ(value_of(movable), VornValue::from_list({num(2), num(3), num(1)}));

    const ContainerID id = id_of(movable);
    // The items are now counters 0 (left behind), 1, 2 and 9. Counter 2 is third among the items
    // but second among the visible ones, so the answer is 1, not 2. By the same count the moved
    // item gives 2, and counter 77, which no item has, gives nothing.
    EXPECT_EQ(state.find_position_of_id(id, ID{1, 2}, 0, true), std::optional<uint64_t>(1));
    EXPECT_EQ(state.find_position_of_id(id, ID{1, 9}, 0, true), std::optional<uint64_t>(2));
    EXPECT_EQ(state.find_position_of_id(id, ID{1, 77}, 0, true), std::nullopt);
}

TEST_F(DocStateFixture, TheSnapshotStateIsCachedOutsideTransactions) {
    const ContainerIdx map = root("m", ContainerType::Map);
    const ContainerID list_id = ContainerID::normal(1, 5, ContainerType::List);
    const ContainerIdx list = child(list_id, map);
    apply({inner(map, map_set("l", ref(list_id)))});

    Result<AliveContainers, VornError> first = state.prepare_snapshot_state();
    ASSERT_TRUE(first.has_value());
    EXPECT_THAT(**first, UnorderedElementsAre(map, list));
    Result<AliveContainers, VornError> second = state.prepare_snapshot_state();
    ASSERT_TRUE(second.has_value());
    // Comparing pointers instead of contents tells a reused result from an equal one that was
    // built again.
    EXPECT_EQ(first->get(), second->get());

    state.set_in_txn(true);
    Result<AliveContainers, VornError> in_txn = state.prepare_snapshot_state();
    ASSERT_TRUE(in_txn.has_value());
    // Inside a transaction the walk is done afresh even though nothing has changed since the
    // cached result.
    EXPECT_NE(in_txn->get(), first->get());
    state.set_in_txn(false);
    Result<AliveContainers, VornError> after = state.prepare_snapshot_state();
    ASSERT_TRUE(after.has_value());
    // Leaving the transaction does not bring the earlier result back. The first call afterwards
    // builds a new one, and the next call shares it.
    EXPECT_NE(after->get(), first->get());
    EXPECT_EQ(after->get(), state.prepare_snapshot_state()->get());
}

TEST_F(DocStateFixture, AContainerReachedFromAnotherParentFailsTheWalk) {
    const ContainerIdx map = root("m", ContainerType::Map);
    const ContainerIdx elsewhere = root("elsewhere", ContainerType::Map);
    const ContainerID list_id = ContainerID::normal(1, 5, ContainerType::List);
    const ContainerIdx list = child(list_id, elsewhere);
    // Its state is made while the arena names "elsewhere" as its parent.
    ASSERT_TRUE(state.store().with_state_mut(list).has_value());
    // Applying the reference succeeds although the list's state names another parent; the conflict
    // shows only when the walk arrives from "m".
    apply({inner(map, map_set("l", ref(list_id)))});

    Result<AliveContainers, VornError> result = state.prepare_snapshot_state();
    ASSERT_FALSE(result.has_value());
    // The full text is compared, so the message must name both the parent the walk came from and
    // the one in the state. An ID prints as counter@peer: 5@1 is counter 5 of peer 1.
    EXPECT_EQ(result.error(),
              VornError(VornError::DecodeError{
                  "container Normal(List 5@1) expects parent Some(Root(\"m\" Map)), but its "
                  "snapshot state encodes parent Some(Root(\"elsewhere\" Map))"}));
}

TEST_F(DocStateFixture, AMergeableRootIsWalkedUnderItsParentMap) {
    const ContainerID parent = ContainerID::new_root("m", ContainerType::Map);
    const ContainerIdx map = arena->register_container(parent);
    const ContainerID merged = ContainerID::new_mergeable_child(parent, "k", ContainerType::Text);
    const ContainerIdx merged_idx = arena->register_container(merged);
    apply({inner(map, map_set("k", new_mergeable_marker(parent, "k", ContainerType::Text)))});
    // Only the marker in the map leads to this child, as no parent link is set by the test. Its
    // state is created empty so that there is something to reach.
    ASSERT_TRUE(state.store().with_state_mut(merged_idx).has_value());

    Result<AliveContainers, VornError> alive = state.prepare_snapshot_state();
    ASSERT_TRUE(alive.has_value()) << alive.error().message();
    EXPECT_THAT(**alive, UnorderedElementsAre(map, merged_idx));
}

// Each shape of containers as the walk from the roots finds it: what it refuses, with its
// error, or the containers it reaches.
TEST(SnapshotWalk, RefusesAChildWithTwoParentsAndReachesEachContainerOnce) {
    using Ids = std::vector<ContainerIdx>;
    // Lets a plain TEST build a fresh fixture for each case. The using-declarations make protected
    // members reachable from the case lambdas, and the empty TestBody is needed because the gtest
    // base class is abstract without it.
    struct Shape : DocStateFixture {
        using DocStateFixture::apply;
        using DocStateFixture::arena;
        using DocStateFixture::child;
        using DocStateFixture::state;
        void TestBody() override {}
        ContainerIdx m = root("m", ContainerType::Map);
        ContainerIdx n = root("n", ContainerType::Map);
        ContainerID c_id = ContainerID::normal(1, 7, ContainerType::Map);
    };
    struct Case {
        const char* name;
        // Builds the shape; returns what the walk must reach.
        std::function<Ids(Shape&)> build;
        // Empty: the walk passes.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a child held by two maps",
         [](Shape& s) {
             // The link agrees with the reference in `m` but not with the one in `n`. The walk
             // therefore accepts the first and reports the second, with `n` as the expected
             // parent.
             const ContainerIdx c = s.child(s.c_id, s.m);
             s.apply(
                 {inner(s.m, map_set("a", ref(s.c_id))), inner(s.n, map_set("b", ref(s.c_id)))});
             return Ids{s.m, s.n, c};
         },
         "container Normal(Map 7@1) expects parent Some(Root(\"n\" Map)), but its snapshot "
         "state encodes parent Some(Root(\"m\" Map))"},
        {"a child whose state names its holder, linked elsewhere in the arena",
         [](Shape& s) {
             const ContainerIdx c = s.child(s.c_id, s.n);
             EXPECT_TRUE(s.state.store().with_state_mut(c).has_value());
             // The state was made while the link still said `n`, so state and holder agree and
             // only the arena differs. This brings out the other message, about the registered
             // parent.
             s.arena->set_parent(c, s.m);
             s.apply({inner(s.n, map_set("a", ref(s.c_id))), inner(s.m, map_set("x", num(1)))});
             return Ids{s.m, s.n, c};
         },
         "container Normal(Map 7@1) expects parent Some(Root(\"n\" Map)), but its registered "
         "parent is Some(Root(\"m\" Map))"},
        {"a child held twice by one map",
         [](Shape& s) {
             const ContainerIdx c = s.child(s.c_id, s.m);
             // Two references from the same parent do not conflict, and the child must still be
             // reported only once.
             s.apply({inner(s.m, map_set("a", ref(s.c_id))), inner(s.m, map_set("b", ref(s.c_id))),
                      inner(s.n, map_set("x", num(1)))});
             return Ids{s.m, s.n, c};
         },
         ""},
        {"a map below a list names another parent",
         [](Shape& s) {
             const ContainerID list = ContainerID::normal(1, 5, ContainerType::List);
             const ContainerIdx l = s.child(list, s.m);
             const ContainerIdx c = s.child(s.c_id, s.n);
             EXPECT_TRUE(s.state.store().with_state_mut(c).has_value());
             // The holder is the list, not the map above it, so the walk must expect the list as
             // parent. The child was linked to `n` when its state was made, and the error names
             // that one.
             s.apply({inner(s.m, map_set("l", ref(list))), inner(l, list_insert({ref(s.c_id)}))});
             return Ids{s.m, s.n, l, c};
         },
         "container Normal(Map 7@1) expects parent Some(Normal(List 5@1)), but its snapshot "
         "state encodes parent Some(Root(\"n\" Map))"},
        {"containers no root holds are left out",
         [](Shape& s) {
             const ContainerIdx c = s.child(s.c_id, s.m);
             const ContainerIdx loose = s.child(ContainerID::normal(1, 9, ContainerType::Map), s.m);
             // This map has a state and a link to `m`, yet no value refers to it. Reaching is
             // decided by held values, so a parent link alone must not bring it in.
             EXPECT_TRUE(s.state.store().with_state_mut(loose).has_value());
             s.apply({inner(s.m, map_set("a", ref(s.c_id))), inner(s.n, map_set("x", num(1)))});
             return Ids{s.m, s.n, c};
         },
         ""},
        {"a child without a parent link is linked to its holder",
         [](Shape& s) {
             // Registered directly instead of through child(), so the arena has no parent for it
             // yet. The check after the walk expects one to be recorded.
             const ContainerIdx c = s.arena->register_container(s.c_id);
             s.apply({inner(s.n, map_set("a", ref(s.c_id))), inner(s.m, map_set("x", num(1)))});
             return Ids{s.m, s.n, c};
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape;
        const Ids reached = c.build(shape);
        const Result<AliveContainers, VornError> alive = shape.state.prepare_snapshot_state();
        if (!c.error.empty()) {
            // Failing cases ignore the containers that build() returned; only the error counts for
            // them.
            ASSERT_FALSE(alive.has_value());
            EXPECT_EQ(alive.error(), VornError(VornError::DecodeError{c.error}));
            continue;
        }
        ASSERT_TRUE(alive.has_value()) << alive.error().message();
        EXPECT_THAT(**alive, ::testing::UnorderedElementsAreArray(reached));
        for (const ContainerIdx idx : reached) {
            // `m` and `n` are roots and have no holder, so only the children are checked for a
            // recorded parent.
            if (idx == shape.m || idx == shape.n) continue;
            EXPECT_TRUE(shape.arena->recorded_parent(idx).has_value());
        }
    }
}

TEST_F(DocStateFixture, ResetKeepsRecordingAndDropsEverything) {
    const ContainerIdx map = root("m", ContainerType::Map);
    state.start_recording();
    apply({inner(map, map_set("k", num(1)))}, 3);
    // Converting between the two applies leaves work at both stages, the first diff already turned
    // into events and the second still recorded, so the reset has both to clear.
    state.diffs_to_events();
    apply({inner(map, map_set("k", num(2), 2))}, 4, EventTrigger::Checkout);
    state.set_in_txn(true);
    state.reset_to_empty();

    EXPECT_TRUE(state.recorder().recording());
    EXPECT_TRUE(state.recorder().recorded_diffs().empty());
    EXPECT_TRUE(state.recorder().pending_events().empty());
    // Recording goes on from the empty version, which must match the state's own frontiers below;
    // otherwise the next event would start from a version the state is no longer at.
    EXPECT_EQ(state.recorder().batch_start_version(), std::optional(Frontiers()));
    EXPECT_FALSE(state.is_in_txn());
    EXPECT_EQ(state.frontiers(), Frontiers());
    // The state is gone but the arena's index stays valid, so the same index can still be asked
    // for a value and gives the empty map.
    EXPECT_EQ(state.store().inner().slot(map), nullptr);
    EXPECT_EQ(value_of(map), VornValue::from_map({}));
}

// Nesting comes from imported data: a long chain of maps must not exhaust the stack, and a
// map that holds itself keeps the reference.
TEST_F(DocStateFixture, DeepValuesOfLongChainsAndSelfHoldingMaps) {
    constexpr int kDepth = 20000;
    std::vector<CalcContainerDiff> diffs;
    ContainerIdx parent = root("top", ContainerType::Map);
    const ContainerIdx top = parent;
    for (int i = 0; i < kDepth; ++i) {
        // The loop index is the op counter, which keeps the IDs distinct: 0@1 up to 19999@1.
        const ContainerID next = ContainerID::normal(1, i, ContainerType::Map);
        child(next, parent);
        diffs.push_back(inner(parent, map_set("next", ref(next))));
        parent = *arena->id_to_idx(next);
    }
    // After the loop `parent` is the deepest map. Holding itself, it would make an unguarded
    // expansion run for ever.
    diffs.push_back(inner(parent, map_set("self", ref(id_of(parent)))));
    apply(std::move(diffs));

    VornValue value = value_of(top);
    int depth = 0;
    while (value.as_map().contains(std::string("next"))) {
        // The child is copied out first because it lives inside `value`; assigning it directly
        // would overwrite the map it is being read from.
        VornValue next = value.as_map().at(std::string("next"));
        value = std::move(next);
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    // The self reference stays an unexpanded container reference, unlike the "next" entries, which
    // were all replaced by maps.
    EXPECT_EQ(value.as_map().at(std::string("self")), ref(id_of(parent)));
}

}  // namespace
}  // namespace vorn
