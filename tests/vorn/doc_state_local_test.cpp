// The document state's side of local ops, and its reads: lengths without decoding, whether a
// container exists or is still reachable, and whether the state holds anything.
#include <vector>

#include <gtest/gtest.h>

#include "doc_state_test_support.h"
#include "vorn/common/mergeable.h"
#include "vorn/state/locked_kv.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_state_test;

// Drives local ops straight into a document state and checks what they leave behind. Each test
// gets containers from the arena, sends ops through `local()` where it needs content, then reads
// the results back. Two things are kept apart throughout: a container known to the arena, with an
// index and perhaps a parent, and a container with a slot in the state's store. The last tests
// cover the read side: lengths, existence, reachability and emptiness.
class LocalOps : public DocStateFixture {
protected:
    // The raw content is copied first because the conversion consumes `content`, while applying
    // needs both the raw and the converted form. Ops run as peer 1 with the lamport equal to the
    // counter, so `local(..., 2)` has the id {1, 2}.
    Result<void, VornError> local(ContainerIdx target, LocalOpContent content, Counter counter) {
        const LocalOpContent raw = content;
        const Op op = arena->convert_op_content(std::move(content), counter, target);
        return state.apply_local_op(raw, op, IdFull{1, static_cast<Lamport>(counter), counter});
    }
    LocalOpContent tree_op(TreeOp::Kind kind, TreeID target, std::optional<TreeID> parent = {}) {
        return TreeOpRef(
            std::make_shared<const TreeOp>(TreeOp{kind, target, parent, FractionalIndex()}));
    }
    // `idx` must name a map: neither the store's result nor the state pointer is checked before it
    // is dereferenced.
    const MapState& map_state(ContainerIdx idx) {
        return *(*state.store().with_state_mut(idx))->get<MapState>();
    }
};

TEST_F(LocalOps, CounterOpsAdd) {
    const ContainerIdx counter = root("c", ContainerType::Counter);
    ASSERT_TRUE(local(counter, FutureContent(FutureContent::Counter{1.5}), 1).has_value());
    ASSERT_TRUE(local(counter, FutureContent(FutureContent::Counter{-0.5}), 2).has_value());
    // 1.5 - 0.5 is exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(value_of(counter), VornValue::from_double(1.0));
    EXPECT_EQ(state.cached_deleted(counter), std::nullopt);
}

TEST_F(LocalOps, AMapSetLinksAndCreatesOnlyAContainerValue) {
    const ContainerIdx map = root("m", ContainerType::Map);
    // Counted after the root is registered, so only a child made by the op could change it.
    const size_t before = arena->lengths().container_count;
    ASSERT_TRUE(local(map, MapSet{InternalString("n"), num(1)}, 1).has_value());
    EXPECT_EQ(arena->lengths().container_count, before);

    // {1, 2} is also the id of the op that sets it below, as for a child that the op itself
    // creates.
    const ContainerID text = ContainerID::normal(1, 2, ContainerType::Text);
    ASSERT_TRUE(local(map, MapSet{InternalString("t"), ref(text)}, 2).has_value());
    const ContainerIdx text_idx = *arena->id_to_idx(text);
    // The outer optional tells whether a parent is recorded at all, the inner one which container
    // it is.
    EXPECT_EQ(arena->recorded_parent(text_idx), std::optional(std::optional(map)));
    EXPECT_NE(state.store().inner().slot(text_idx), nullptr);
    EXPECT_EQ(state.child_position(map, text), ChildKey::map_key(InternalString("t")));
}

TEST_F(LocalOps, OnlyATreeCreateGivesTheNodesMapAnEntry) {
    const ContainerIdx tree = root("tree", ContainerType::Tree);
    ASSERT_TRUE(local(tree, tree_op(TreeOp::Kind::Create, TreeID{1, 1}), 1).has_value());
    // A node's map shares the node's peer and counter, so TreeID {1, 1} leads to the normal map
    // container {1, 1}.
    const ContainerIdx created = *arena->id_to_idx(ContainerID::normal(1, 1, ContainerType::Map));
    EXPECT_NE(state.store().inner().slot(created), nullptr);

    (void)local(tree, tree_op(TreeOp::Kind::Move, TreeID{1, 7}), 2);
    // No op created node {1, 7}, so the move's result is ignored. Its map still gets an index and
    // a parent link, but no slot in the store.
    const ContainerIdx moved = *arena->id_to_idx(ContainerID::normal(1, 7, ContainerType::Map));
    EXPECT_EQ(arena->recorded_parent(moved), std::optional(std::optional(tree)));
    EXPECT_EQ(state.store().inner().slot(moved), nullptr);
}

TEST_F(LocalOps, AFailingOpStillMarksItsTargetChanged) {
    const ContainerIdx tree = root("tree", ContainerType::Tree);
    state.set_in_txn(true);
    // The parent {9, 9} was never created, which makes the create fail. The tree must be marked
    // even so, or a rollback relying on the changed set would pass it by.
    Result<void, VornError> result =
        local(tree, tree_op(TreeOp::Kind::Create, TreeID{1, 1}, TreeID{9, 9}), 1);
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(state.txn_changed_containers().contains(tree));
}

// Of the containers a transaction's ops edit, those it made itself are not counted as changed:
// a rollback drops them whole. Those made before it, by its peer or another, are.
TEST_F(LocalOps, ATransactionCountsAsChangedOnlyTheContainersItDidNotMake) {
    const ContainerIdx map = root("m", ContainerType::Map);
    state.set_in_txn(true);
    // The start is inclusive and bound to its peer: {1, 5} and {1, 6} belong to the transaction,
    // {1, 4} does not, and {2, 9} does not either, although 9 is above 5.
    state.set_txn_start(ID{1, 5});
    const struct {
        const char* key;
        ContainerID child;
        bool counted;
    } cases[] = {
        {"made by the transaction", ContainerID::normal(1, 6, ContainerType::Map), false},
        {"its first op's own", ContainerID::normal(1, 5, ContainerType::Map), false},
        {"made before it", ContainerID::normal(1, 4, ContainerType::Map), true},
        {"another peer's", ContainerID::normal(2, 9, ContainerType::Map), true},
    };
    // Starts above the counters of the children's ids, so no op here shares an id with a child.
    Counter counter = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(local(map, MapSet{InternalString(c.key), ref(c.child)}, counter++).has_value());
        const ContainerIdx child = *arena->id_to_idx(c.child);
        ASSERT_TRUE(local(child, MapSet{InternalString("k"), num(1)}, counter++).has_value());
        EXPECT_EQ(state.txn_changed_containers().contains(child), c.counted);
    }
    EXPECT_TRUE(state.txn_changed_containers().contains(map));
}

// Writing the same child container again under its key keeps it in the map's child index.
TEST_F(LocalOps, OverwritingAKeyWithTheSameChildKeepsTheChild) {
    const ContainerIdx map = root("m", ContainerType::Map);
    const ContainerID list = ContainerID::normal(1, 3, ContainerType::List);
    ASSERT_TRUE(local(map, MapSet{InternalString("a"), ref(list)}, 1).has_value());
    // The old and the new value name the same child. If the index dropped the old child after
    // adding the new one, the entry would be lost.
    ASSERT_TRUE(local(map, MapSet{InternalString("a"), ref(list)}, 2).has_value());
    ASSERT_NE(map_state(map).child_keys().get(list), nullptr);
    EXPECT_EQ(map_state(map).child_keys().get(list)->as_str(), "a");

    // The same two writes through `apply()` instead of `local()`, on a second map so that the
    // first one's index cannot hide a loss.
    const ContainerIdx other = root("other", ContainerType::Map);
    apply({inner(other, map_set("b", ref(list), 1))}, 1);
    apply({inner(other, map_set("b", ref(list), 2))}, 2);
    ASSERT_NE(map_state(other).child_keys().get(list), nullptr);
    EXPECT_EQ(map_state(other).child_keys().get(list)->as_str(), "b");
}

TEST_F(LocalOps, LengthsOfAContainerWithNoStateAreZero) {
    const ContainerIdx list = root("l", ContainerType::List);
    const ContainerIdx text = root("t", ContainerType::Text);
    // Reading a length must not create a slot, so the count is compared again after both reads.
    const size_t slots = state.store().inner().slot_count();
    EXPECT_EQ(state.list_len_of(list), 0u);
    EXPECT_EQ(state.text_unicode_len_of(text), 0u);
    EXPECT_EQ(state.store().inner().slot_count(), slots);
}

TEST_F(LocalOps, TextLengthsOfAStoredTextNeedNoDecodedState) {
    const ContainerID text_id = ContainerID::new_root("t", ContainerType::Text);
    const ContainerIdx text = arena->register_container(text_id);
    // Three characters of one, two and four UTF-8 bytes: 7 bytes and 3 code points. The last takes
    // a surrogate pair, giving 1 + 1 + 2 = 4 UTF-16 units.
    ASSERT_TRUE(
        local(text, LocalOpContent::InsertText{"h\xC3\xA9\xF0\x9F\x98\x80", 3, 0}, 1).has_value());
    // Encoding comes before the export, so that the exported bytes include the text just inserted.
    state.store().inner().encode();
    const kv::SharedBytes blob = lock_kv_export_all(state.store().inner().kv());

    auto other_arena = std::make_shared<SharedArena>();
    DocState other(other_arena, DocConfig::new_default(), peer);
    ASSERT_TRUE(other.store().inner().decode(blob).has_value());
    // Indices belong to one arena, so the text is registered again here by its id.
    const ContainerIdx stored = other_arena->register_container(text_id);
    EXPECT_EQ(other.text_len_of(stored, richtext::PosUnit::Bytes), 7u);
    EXPECT_EQ(other.text_len_of(stored, richtext::PosUnit::Unicode), 3u);
    EXPECT_EQ(other.text_len_of(stored, richtext::PosUnit::Event), 3u);
    EXPECT_EQ(other.text_len_of(stored, richtext::PosUnit::Utf16), 4u);
    ASSERT_NE(other.store().inner().slot(stored), nullptr);
    EXPECT_FALSE(other.store().inner().slot(stored)->is_state_decoded());
    // Asked only after the decoded check, so the test promises nothing about whether this unit
    // needs the decoded state.
    EXPECT_EQ(other.text_len_of(stored, richtext::PosUnit::Entity), 3u);
}

TEST_F(LocalOps, PlainRootsAlwaysExistAndLive) {
    for (std::string_view name : {"ab", "plain name", "\xF0\x9F\xA4\x9D"}) {
        SCOPED_TRACE(name);
        const ContainerID id = ContainerID::root(InternalString(name), ContainerType::Map);
        // Nothing registered or wrote these roots; the id alone is enough.
        EXPECT_TRUE(state.container_exists(id));
        EXPECT_TRUE(state.is_container_alive(id));
    }
}

TEST_F(LocalOps, MergeableChildrenLiveWhileTheirParentHoldsTheMarker) {
    const ContainerID parent = ContainerID::new_root("m", ContainerType::Map);
    const ContainerIdx map = arena->register_container(parent);
    const ContainerID child = ContainerID::new_mergeable_child(parent, "k", ContainerType::Text);
    EXPECT_FALSE(state.is_container_alive(child));

    ASSERT_TRUE(
        local(map,
              MapSet{InternalString("k"), new_mergeable_marker(parent, "k", ContainerType::Text)},
              1)
            .has_value());
    EXPECT_TRUE(state.is_container_alive(child));
    EXPECT_TRUE(state.container_exists(child));
    // A marker naming another kind does not hold this child.
    EXPECT_FALSE(state.is_container_alive(
        ContainerID::new_mergeable_child(parent, "k", ContainerType::List)));

    // A plain value replaces the marker under the key, which cuts the child off.
    ASSERT_TRUE(local(map, MapSet{InternalString("k"), num(1)}, 2).has_value());
    EXPECT_FALSE(state.is_container_alive(child));
}

TEST_F(LocalOps, ANormalContainerWithoutAParentIsNotAlive) {
    const ContainerID id = ContainerID::normal(4, 4, ContainerType::List);
    const ContainerIdx idx = arena->register_container(id);
    // Records explicitly that there is no parent, which differs from having no record.
    arena->set_parent(idx, std::nullopt);
    // Gives the list a state, so it exists while still being unreachable: the two answers are
    // independent.
    ASSERT_TRUE(state.store().with_state_mut(idx).has_value());
    EXPECT_TRUE(state.container_exists(id));
    EXPECT_FALSE(state.is_container_alive(id));
    EXPECT_FALSE(state.is_container_alive(ContainerID::normal(5, 5, ContainerType::List)));
}

TEST_F(LocalOps, EmptinessAndTransactions) {
    EXPECT_TRUE(state.is_empty());
    state.set_in_txn(true);
    // An open transaction alone makes the state count as not empty.
    EXPECT_FALSE(state.is_empty());
    state.set_in_txn(false);
    const ContainerIdx map = root("m", ContainerType::Map);
    // No op was applied; obtaining the root was enough.
    EXPECT_FALSE(state.is_empty());
    (void)map;
}

}  // namespace
}  // namespace vorn
