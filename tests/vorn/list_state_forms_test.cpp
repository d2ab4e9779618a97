// The list state's two forms: the switch between the vector of up to 4 items and the tree, and
// reads, inserts, removals and the child table answering alike in both.
#include <gtest/gtest.h>

#include "list_state_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace list_test;

TEST(ListStateForms, FifthItemMakesATreeAndADeleteMakesItSmallAgain) {
    ListState state(kListIdx);
    std::vector<VornValue> model;
    for (int64_t k = 0; k < 5; ++k) {
        state.insert(state.len(), num(k * 10),
                     IdFull{1, static_cast<Lamport>(k), static_cast<Counter>(k)});
        model.push_back(num(k * 10));
        state.check();
        // k == 4 adds the fifth item, the first one that the small form cannot hold.
        EXPECT_EQ(state.is_tree_form(), k == 4) << "after inserting item " << k;
        // Runs one step past the last item on purpose: get at the length returns null instead of
        // failing.
        for (size_t i = 0; i <= model.size(); ++i) {
            const VornValue* got = state.get(i);
            if (i == model.size()) {
                EXPECT_EQ(got, nullptr);
            } else {
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(*got, model[i]);
            }
        }
    }
    state.delete_range(2, 3, nullptr);
    state.check();
    EXPECT_FALSE(state.is_tree_form());
    EXPECT_EQ(state.to_vec(), nums({0, 10, 30, 40}));
}

TEST(ListStateForms, InsertAtTheLengthAppends) {
    // 0 and 3 are still small after the insert, 4 changes form during it, and 9 is a tree from the
    // start.
    for (const size_t size : {0u, 3u, 4u, 9u}) {
        SCOPED_TRACE(size);
        std::vector<VornValue> values;
        for (size_t k = 0; k < size; ++k)
            values.push_back(num(static_cast<int64_t>(k)));
        ListState state = list_of(values);
        state.insert(size, num(99), IdFull{2, 0, 0});
        state.check();
        values.push_back(num(99));
        EXPECT_EQ(state.to_vec(), values);
    }
}

TEST(ListStateForms, InsertBatchGivesConsecutiveIds) {
    ListState state = list_of(nums({1, 2}));
    // 2 + 3 items cross the limit within one call, so the batch also drives the change to a tree.
    state.insert_batch(1, nums({7, 8, 9}), IdFull{5, 20, 3});
    state.check();
    EXPECT_TRUE(state.is_tree_form());
    EXPECT_EQ(state.to_vec(), nums({1, 7, 8, 9, 2}));
    const std::vector<IdFull> ids = ids_of(state);
    EXPECT_EQ(ids[1], (IdFull{5, 20, 3}));
    EXPECT_EQ(ids[2], (IdFull{5, 21, 4}));
    EXPECT_EQ(ids[3], (IdFull{5, 22, 5}));
}

TEST(ListStateForms, RemoveReturnsTheValueInBothForms) {
    // 3 stays in the vector, 5 drops to 4 and turns back into it, and 12 stays a tree.
    for (const int64_t size : {3, 5, 12}) {
        SCOPED_TRACE(size);
        std::vector<VornValue> values;
        for (int64_t k = 0; k < size; ++k)
            values.push_back(num(k));
        ListState state = list_of(values);
        EXPECT_EQ(state.remove(1), num(1));
        state.check();
        values.erase(values.begin() + 1);
        EXPECT_EQ(state.to_vec(), values);
        EXPECT_EQ(state.is_tree_form(), values.size() > ListState::kMaxSmallItems);
    }
}

TEST(ListStateForms, RangeDeleteOverTheTreeShrinksToTheVector) {
    std::vector<VornValue> values;
    for (int64_t k = 0; k < 40; ++k)
        values.push_back(num(k));
    ListState state = list_of(values);
    // The end is exclusive: items 3 to 38 go in one call and 39 survives, leaving 4, the most the
    // vector holds.
    state.delete_range(3, 39, nullptr);
    state.check();
    EXPECT_FALSE(state.is_tree_form());
    EXPECT_EQ(state.to_vec(), nums({0, 1, 2, 39}));
    state.delete_range(0, 4, nullptr);
    EXPECT_EQ(state.len(), 0u);
    EXPECT_EQ(state.get(0), nullptr);
}

// A child container among plain values, in a list of `size` items, at position 2.
class ListStateChildren : public ::testing::TestWithParam<size_t> {
protected:
    ListState make() const {
        std::vector<VornValue> values;
        for (size_t k = 0; k < GetParam(); ++k)
            values.push_back(k == 2 ? child(1) : num(static_cast<int64_t>(k)));
        return list_of(values);
    }
};

TEST_P(ListStateChildren, IndexFollowsInsertsAndDeleteReportsTheChild) {
    ListState state = make();
    EXPECT_EQ(state.get_child_index(child_id(1)), 2u);
    EXPECT_EQ(state.get_child_index(child_id(2)), std::nullopt);

    state.insert(0, num(-1), IdFull{2, 0, 0});
    state.check();
    // The insert in front moves the child from 2 to 3, so its index has to follow its current
    // place, not the one it was inserted at.
    EXPECT_EQ(state.get_child_index(child_id(1)), 3u);

    std::vector<ContainerID> removed;
    // The range now covers num(1) and the child; the plain value is removed without being
    // reported. With size 4 the list has 5 items here and 3 afterwards, so the child is reported
    // while the form shrinks.
    state.delete_range(2, 4, &removed);
    state.check();
    EXPECT_EQ(removed, std::vector{child_id(1)});
    EXPECT_EQ(state.get_child_index(child_id(1)), std::nullopt);
}

TEST_P(ListStateChildren, SingleItemDeleteReportsTheChild) {
    // No insert comes first, so size 4 stays in the vector here, and size 30 covers a one-item
    // delete in the tree.
    ListState state = make();
    std::vector<ContainerID> removed;
    state.delete_range(2, 3, &removed);
    state.check();
    EXPECT_EQ(removed, std::vector{child_id(1)});
    EXPECT_EQ(state.get_child_index(child_id(1)), std::nullopt);
}

// 3 stays small, 4 turns into a tree on the first insert, 30 is a tree throughout.
INSTANTIATE_TEST_SUITE_P(Sizes, ListStateChildren, ::testing::Values(3, 4, 30));

TEST(ListStateForms, ChildTableIsRebuiltWhenTheFormChanges) {
    ListState state = list_of({num(0), child(1), num(2), child(2)});
    state.insert(0, child(3), IdFull{2, 0, 0});  // becomes a tree
    state.check();
    // Children 1 and 2 stood at 1 and 3, and each moved up by the item put in front. After the
    // remove they are back there, and child 3, which left with its value, must not be found.
    EXPECT_EQ(state.get_child_index(child_id(1)), 2u);
    EXPECT_EQ(state.get_child_index(child_id(2)), 4u);
    EXPECT_EQ(state.get_child_index(child_id(3)), 0u);
    EXPECT_EQ(state.remove(0), child(3));  // small again
    state.check();
    EXPECT_EQ(state.get_child_index(child_id(1)), 1u);
    EXPECT_EQ(state.get_child_index(child_id(2)), 3u);
    EXPECT_EQ(state.get_child_index(child_id(3)), std::nullopt);
}

TEST(ListStateForms, FindIndexOfIdIgnoresTheLamport) {
    for (const size_t size : {2u, 8u}) {
        SCOPED_TRACE(size);
        std::vector<VornValue> values(size, num(0));
        ListState state = list_of(values);
        state.insert(1, num(5), IdFull{7, 9, 3});
        EXPECT_EQ(state.find_index_of_id(7, 3), 1u);
        // The inserted id is peer 7, lamport 9, counter 3. Asking for counter 9 finds nothing, so
        // the lamport is not taken for the counter.
        EXPECT_EQ(state.find_index_of_id(7, 9), std::nullopt);
        // The item that list_of gave peer 1 and counter 1 stood at index 1 and was pushed to 2 by
        // the insert.
        EXPECT_EQ(state.find_index_of_id(1, 1), 2u);
    }
}

}  // namespace
}  // namespace vorn
