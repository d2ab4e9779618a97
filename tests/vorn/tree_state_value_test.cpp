// The whole-state views of a tree state: its value and deep value, its diff from nothing, and
// its node listings.
#include <gtest/gtest.h>

#include "tree_state_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace tree_test;

// The reference points into `value`, so the caller has to keep that value alive while it reads the
// map.
const ValueMap& map_of(const VornValue& value) {
    return value.as_map();
}

TEST(TreeStateValue, OneRootWithOneChild) {
    TreeState state(kTreeIdx, 1);
    const TreeID r{7, 0}, c{7, 1};
    // The parent's item comes before the child's, which names r as its parent.
    state.apply_diff(std::vector{create(r, TreeParent::root(), key({0x80}), op(7, 0, 0)),
                                 create(c, under(r), key({0x7F, 0x0A, 0x80}), op(7, 1, 1))},
                     Mode::Linear);
    const VornValue value = state.get_value();
    ASSERT_EQ(value.as_list().size(), 1u);
    const ValueMap& root = map_of(value.as_list()[0]);
    // An id is written as counter@peer, so TreeID{7, 0} becomes "0@7".
    EXPECT_EQ(root.at("id"), VornValue::from_str("0@7"));
    EXPECT_EQ(root.at("parent"), VornValue::null());
    // The meta field holds a reference, not the attributes: the id of a Map container that shares
    // the node's own peer and counter.
    EXPECT_EQ(root.at("meta"),
              VornValue::from_container(ContainerID::normal({7, 0}, ContainerType::Map)));
    EXPECT_EQ(root.at("index"), VornValue::from_i64(0));
    // The key's bytes are written as upper-case hex with two digits each, so 0x80 gives "80".
    EXPECT_EQ(root.at("fractional_index"), VornValue::from_str("80"));
    ASSERT_EQ(root.at("children").as_list().size(), 1u);
    const ValueMap& child = map_of(root.at("children").as_list()[0]);
    EXPECT_EQ(child.at("id"), VornValue::from_str("1@7"));
    EXPECT_EQ(child.at("parent"), VornValue::from_str("0@7"));
    EXPECT_EQ(child.at("fractional_index"), VornValue::from_str("7F0A80"));
    // A leaf has an empty list here, not a missing field, so readers can walk every node alike.
    // The six fields are id, parent, meta, index, fractional_index and children.
    EXPECT_EQ(child.at("children"), VornValue::from_list({}));
    EXPECT_EQ(child.size(), 6u);

    // A state without nodes gives an empty list, not null.
    EXPECT_EQ(TreeState(kTreeIdx, 1).get_value(), VornValue::from_list({}));
}

TEST(TreeStateValue, DeepValueReplacesEveryMetaReference) {
    TreeState state(kTreeIdx, 1);
    state.apply_diff(std::vector{create({1, 0}, TreeParent::root(), key({0x80}), op(1, 0, 0)),
                                 create({1, 1}, under({1, 0}), key({0x80}), op(1, 1, 1)),
                                 create({1, 2}, TreeParent::root(), key({0x90}), op(1, 2, 2))},
                     Mode::Linear);
    VornValue value = state.get_value();
    // Copied first, because the resolver below rewrites `value` in place. The last check of this
    // test would fail if that write reached the copy through shared storage.
    const VornValue shallow = value;
    std::vector<std::string> asked;
    // The callback runs once for each node, nested ones too: three nodes, three calls. The order
    // of the calls is left open, as just their number is checked.
    TreeState::resolve_meta_values(value, [&](const ContainerID& id) {
        asked.push_back(to_string(id));
        return VornValue::from_str("meta of " + to_string(id));
    });
    EXPECT_EQ(asked.size(), 3u);
    const auto& top = value.as_list();
    EXPECT_EQ(map_of(top[0]).at("meta"), VornValue::from_str("meta of cid:0@1:Map"));
    // The second top-level node has counter 2, since counter 1 went to the child of the first.
    EXPECT_EQ(map_of(top[1]).at("meta"), VornValue::from_str("meta of cid:2@1:Map"));
    EXPECT_EQ(map_of(map_of(top[0]).at("children").as_list()[0]).at("meta"),
              VornValue::from_str("meta of cid:1@1:Map"));
    // The shallow value it was made from is not touched.
    EXPECT_EQ(map_of(shallow.as_list()[0]).at("meta").kind(), VornValue::Kind::Container);
}

// A chain far deeper than a call stack would like is built and listed without recursion.
TEST(TreeStateValue, DeepChainsAreWalkedWithoutRecursion) {
    TreeState state(kTreeIdx, 1);
    std::vector<TreeDeltaItem> items;
    constexpr Counter kDepth = 20000;
    for (Counter i = 0; i < kDepth; ++i) {
        // Node i hangs under node i - 1, and each is an only child, so the equal keys never
        // compete. Parents precede their children in the one batch.
        items.push_back(create({1, i}, i == 0 ? TreeParent::root() : under({1, i - 1}), key({0x80}),
                               op(1, static_cast<Lamport>(i), i)));
    }
    state.apply_diff(items, Mode::Linear);
    EXPECT_EQ(state.collect_nodes_for_encoding(TreeParent::root()).size(), size_t(kDepth));
    EXPECT_EQ(state.to_diff().diff.size(), size_t(kDepth));
    // This walks from the last node up through all 20000 levels to the first, so the upward walks
    // are tried at full depth as well.
    EXPECT_TRUE(state.is_ancestor_of({1, 0}, under({1, kDepth - 1})));
    EXPECT_EQ(state.is_node_deleted({1, kDepth - 1}), false);
}

// The fixture builds one small tree with live and deleted parts, so that the tests below can
// compare the order and the reach of the different listings.
class TreeStateListings : public ::testing::Test {
protected:
    // Top level: A, B; under A: C, D; under B: E; under C: F; deleted: G holding H.
    void SetUp() override {
        Lamport lamport = 0;
        // Each node is applied as its own diff with the next lamport. As the nodes are added in
        // counter order, the two numbers agree: D is made by op(1, 3, 3).
        const auto add = [&](TreeID id, TreeParent parent, uint8_t k) {
            state.apply_diff(
                std::vector{create(id, parent, key({k}), op(1, lamport++, id.counter))},
                Mode::Linear);
        };
        add(kA, TreeParent::root(), 0x80);
        add(kB, TreeParent::root(), 0x90);
        add(kC, under(kA), 0x80);
        add(kD, under(kA), 0x90);
        add(kE, under(kB), 0x80);
        add(kF, under(kC), 0x80);
        add(kG, TreeParent::root(), 0xA0);
        add(kH, under(kG), 0x80);
        // Only G is moved under the deleted root. H keeps G as its parent and counts as deleted
        // through it, which makes it the case to watch for in code that looks at the direct parent
        // alone.
        state.apply_diff(std::vector{remove(kG, op(1, lamport++))}, Mode::Linear);
    }

    static std::vector<TreeID> ids_of(const std::vector<TreeNodeInfo>& nodes) {
        std::vector<TreeID> out;
        for (const TreeNodeInfo& node : nodes)
            out.push_back(node.id);
        return out;
    }

    static constexpr TreeID kA{1, 0}, kB{1, 1}, kC{1, 2}, kD{1, 3}, kE{1, 4}, kF{1, 5}, kG{1, 6},
        kH{1, 7};
    TreeState state{kTreeIdx, 1};
};

// The order is level by level, so each Create can name a parent that already exists. The number in
// it is the place among siblings, starting at 0 for each parent. G and H do not appear.
TEST_F(TreeStateListings, DiffFromNothingListsLiveNodesParentsFirst) {
    const TreeDiff diff = state.to_diff();
    EXPECT_EQ(diff, (TreeDiff{{
                        {kA, D::Create{TreeParent::root(), 0, key({0x80})}},
                        {kB, D::Create{TreeParent::root(), 1, key({0x90})}},
                        {kC, D::Create{under(kA), 0, key({0x80})}},
                        {kD, D::Create{under(kA), 1, key({0x90})}},
                        {kE, D::Create{under(kB), 0, key({0x80})}},
                        {kF, D::Create{under(kC), 0, key({0x80})}},
                    }}));
    EXPECT_EQ(ids_of(state.alive_nodes_breadth_first()), (std::vector{kA, kB, kC, kD, kE, kF}));
    // Entry 3 is D: second child of A, hence index 1, with the op that placed it as the last part.
    EXPECT_EQ(state.alive_nodes_breadth_first()[3],
              (TreeNodeInfo{kD, under(kA), key({0x90}), 1, op(1, 3, 3)}));
}

TEST_F(TreeStateListings, EncodingOrderListsEachFamilyThenItsMembersFamilies) {
    // The walk lists A and B, then goes into A for C and D, then into C for F, and comes to B's
    // child E last. The breadth-first listing has E before F instead.
    EXPECT_EQ(ids_of(state.collect_nodes_for_encoding(TreeParent::root())),
              (std::vector{kA, kB, kC, kD, kF, kE}));
    const std::vector<TreeNodeInfo> deleted =
        state.collect_nodes_for_encoding(TreeParent::deleted());
    EXPECT_EQ(ids_of(deleted), (std::vector{kG, kH}));
    // Placed without a key, G lists the default key.
    EXPECT_EQ(deleted[0].position, FractionalIndex());
}

TEST_F(TreeStateListings, NodeIdsAndChildContainers) {
    // Sorted before comparing, so the test does not depend on the order in which the state hands
    // out its ids. Deleted nodes are part of the result.
    std::vector<TreeID> ids = state.node_ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector{kA, kB, kC, kD, kE, kF, kG, kH}));

    const auto meta = [](TreeID id) { return ContainerID::normal(id.id(), ContainerType::Map); };
    EXPECT_EQ(state.child_index_of_container(meta(kF)), kF);
    // H still has an entry, but its parent G is deleted, so its container gets the same answer as
    // one whose node never existed.
    EXPECT_EQ(state.child_index_of_container(meta(kH)), std::nullopt);
    EXPECT_EQ(state.child_index_of_container(meta({5, 5})), std::nullopt);
}

}  // namespace
}  // namespace vorn
