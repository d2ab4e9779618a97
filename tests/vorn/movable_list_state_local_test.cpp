// The movable-list state under the open transaction's ops: the items and elements each kind of
// op makes or removes, the child containers it reports, and a long random run against a plain
// vector of values.
#include <random>

#include <gtest/gtest.h>

#include "movable_list_state_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace movable_test;

// [a, b, c] inserted at 0 by op (peer 1, counter 5, lamport 10).
MovableListState abc() {
    // Each value takes one lamport and one counter, so "b" gets (1, 11, 6) and "c" gets (1, 12,
    // 7); the tests below name elements by these ids. An insert takes no child container out of
    // the list, so nothing is reported.
    MovableListState state(kListIdx);
    EXPECT_TRUE(state.apply_local_op(insert(strs({"a", "b", "c"}), 0), op(1, 10, 5)).empty());
    return state;
}

TEST(MovableListLocal, InsertMakesOneItemAndOneElementPerValue) {
    const MovableListState state = abc();
    state.check();
    EXPECT_EQ(state.iter_values(), strs({"a", "b", "c"}));
    EXPECT_EQ(item_ids(state), (std::vector{op(1, 10, 5), op(1, 11, 6), op(1, 12, 7)}));
    // An element is named by the peer and lamport of the atom that inserted it, and at first its
    // position and value carry that same id. A move then gives it a new `pos` and a set a new
    // `value_id`, while its name stays.
    for (const Lamport lamport : {10u, 11u, 12u}) {
        const MovableListElement* elem = state.get_element(lp(1, lamport));
        ASSERT_NE(elem, nullptr) << lamport;
        EXPECT_EQ(elem->pos, lp(1, lamport));
        EXPECT_EQ(elem->value_id, lp(1, lamport));
    }
    EXPECT_EQ(state.elements().size(), 3u);
    EXPECT_EQ(state.element_id_at(1), lp(1, 11));
    EXPECT_EQ(state.element_at(3), nullptr);
    EXPECT_EQ(state.get_value(), VornValue::from_list(strs({"a", "b", "c"})));
}

TEST(MovableListLocal, InsertsLandAtListItemIndexes) {
    MovableListState state = abc();
    state.apply_local_op(insert(strs({"x", "y"}), 1), op(2, 20, 0));
    // The first insert leaves a, x, y, b, c, so index 5 is the end. "x" and "y" used lamports 20
    // and 21 and counters 0 and 1, hence 22 and 2 here.
    state.apply_local_op(insert(strs({"z"}), 5), op(2, 22, 2));
    state.check();
    EXPECT_EQ(state.iter_values(), strs({"a", "x", "y", "b", "c", "z"}));
}

TEST(MovableListLocal, DeleteRangesFollowTheSign) {
    struct Case {
        int64_t pos;
        int64_t len;
        std::vector<VornValue> left;
    };
    // A negative length counts back from `pos`, which is itself deleted, so {0, -1} takes just
    // item 0.
    const Case cases[] = {
        {1, 2, strs({"a", "d", "e"})},
        {4, -2, strs({"a", "b", "c"})},  // items 3 and 4
        {0, -1, strs({"b", "c", "d", "e"})},
        {2, 1, strs({"a", "b", "d", "e"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pos << " " << c.len);
        MovableListState state(kListIdx);
        state.apply_local_op(insert(strs({"a", "b", "c", "d", "e"}), 0), op(1, 0, 0));
        EXPECT_TRUE(state.apply_local_op(remove(c.pos, c.len), op(1, 5, 5)).empty());
        state.check();
        EXPECT_EQ(state.iter_values(), c.left);
        // A local delete removes the elements along with their items; neither may stay behind.
        EXPECT_EQ(state.elements().size(), c.left.size());
        EXPECT_EQ(state.list_item_count(), c.left.size());
    }
}

TEST(MovableListLocal, MovePutsANewItemAtTheTargetAndDropsTheOld) {
    struct Case {
        uint32_t from;
        uint32_t to;
        std::vector<VornValue> values;
        size_t new_item_index;
    };
    // `to` counts in the list with the moved item already taken out: {0, 2} turns [a, b, c] into
    // [b, c] and puts "a" at index 2, the end. {1, 1} keeps the order but still makes a new item
    // under the move's id.
    const Case cases[] = {
        {0, 2, strs({"b", "c", "a"}), 2},
        {2, 0, strs({"c", "a", "b"}), 0},
        {0, 1, strs({"b", "a", "c"}), 1},
        {1, 1, strs({"a", "b", "c"}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        MovableListState state = abc();
        // Looked up before the move, while `from` still points at it; the same id finds the
        // element afterwards.
        const IdLp elem = *state.element_id_at(c.from);
        state.apply_local_op(move(c.from, c.to, elem), op(2, 30, 0));
        state.check();
        EXPECT_EQ(state.iter_values(), c.values);
        EXPECT_EQ(state.list_item_count(), 3u);
        EXPECT_EQ(item_ids(state)[c.new_item_index], op(2, 30, 0));
        EXPECT_EQ(state.get_element(elem)->pos, lp(2, 30));
    }
}

TEST(MovableListLocal, SetReplacesTheValueInPlace) {
    MovableListState state = abc();
    EXPECT_TRUE(state.apply_local_op(set(lp(1, 11), str("B")), op(3, 40, 0)).empty());
    state.check();
    EXPECT_EQ(state.iter_values(), strs({"a", "B", "c"}));
    EXPECT_EQ(state.get_element(lp(1, 11))->value_id, lp(3, 40));
    EXPECT_EQ(state.get_element(lp(1, 11))->pos, lp(1, 11));
    // A set of an element the state does not know makes it, sitting nowhere.
    state.apply_local_op(set(lp(9, 99), str("lost")), op(3, 41, 1));
    state.check();
    EXPECT_EQ(state.len(), 3u);
    EXPECT_EQ(state.get_element(lp(9, 99))->pos, kUnknownIdLp);
}

// Every way a child container leaves the list is reported once, and the child index follows.
TEST(MovableListLocal, ChildContainersLeavingTheListAreReported) {
    MovableListState state(kListIdx);
    // The three values get lamports 0, 1 and 2, so child 2 is element (1, 2) in the sets below.
    state.apply_local_op(insert({child(1), str("x"), child(2)}, 0), op(1, 0, 0));
    state.check();
    EXPECT_EQ(state.child_position(child(1).as_container()), 0u);
    EXPECT_EQ(state.child_position(child(2).as_container()), 2u);

    // The list is now x, child 2, child 1, which puts element (1, 2) at index 1.
    state.apply_local_op(move(0, 2, lp(1, 0)), op(1, 3, 3));
    EXPECT_EQ(state.child_position(child(1).as_container()), 2u);

    // Setting the same child again keeps it; replacing it reports it.
    EXPECT_TRUE(state.apply_local_op(set(lp(1, 2), child(2)), op(1, 4, 4)).empty());
    EXPECT_EQ(state.apply_local_op(set(lp(1, 2), child(3)), op(1, 5, 5)),
              std::vector{child(2).as_container()});
    EXPECT_EQ(state.child_position(child(2).as_container()), std::nullopt);
    EXPECT_EQ(state.child_position(child(3).as_container()), 1u);

    // The delete covers child 3, child 1 and the plain "x". Containers are reported in list order,
    // and "x" is not one.
    EXPECT_EQ(state.apply_local_op(remove(0, 3), op(1, 6, 6)),
              (std::vector{child(3).as_container(), child(1).as_container()}));
    state.check();
    EXPECT_EQ(state.child_position(child(1).as_container()), std::nullopt);
    EXPECT_EQ(state.len(), 0u);
}

TEST(MovableListLocal, OpsOfOtherKindsAreNotAccepted) {
    MovableListState state = abc();
    EXPECT_DEATH(state.apply_local_op(MapSet{InternalString("k"), str("v")}, op(1, 20, 20)),
                 "internal error: entered unreachable code");
}

// Random local ops agree with a vector of values; without remote changes there is no invisible
// item, so list-item and visible indexes coincide.
TEST(MovableListLocal, RandomOpsMatchAVector) {
    for (uint64_t seed = 0; seed < 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        // `hi` is included. An insert may therefore pick model.size(), the end, while the other
        // kinds pick up to size - 1, which would wrap on an empty model; an empty model always
        // gets an insert.
        const auto pick = [&](uint64_t hi) {
            return std::uniform_int_distribution<uint64_t>(0, hi)(rng);
        };
        MovableListState state(kListIdx);
        std::vector<VornValue> model;
        Counter counter = 0;
        for (int step = 0; step < 300; ++step) {
            // With a single peer the lamport can equal the counter. The id names the op's first
            // atom, so it is taken before `counter` moves on.
            const IdFull id = op(1, static_cast<Lamport>(counter), counter);
            const uint64_t kind = model.empty() ? 0 : pick(3);
            if (kind == 0) {
                const uint64_t pos = pick(model.size());
                std::vector<VornValue> values;
                // Inserted values are numbered by counter and set values are its negation, so no
                // value occurs twice and a misplaced item shows up in the comparison.
                for (uint64_t i = 0, n = 1 + pick(12); i < n; ++i)
                    values.push_back(VornValue::from_i64(counter + static_cast<int64_t>(i)));
                model.insert(model.begin() + static_cast<ptrdiff_t>(pos), values.begin(),
                             values.end());
                // The size must be read before the next line moves `values` away.
                counter += static_cast<Counter>(values.size());
                state.apply_local_op(insert(std::move(values), pos), id);
            } else if (kind == 1) {
                const uint64_t pos = pick(model.size() - 1);
                // The length is 1 to 4 but stops at the end of the list: at the last item only 1
                // is possible.
                const int64_t len =
                    static_cast<int64_t>(1 + pick(std::min<uint64_t>(3, model.size() - 1 - pos)));
                const bool backward = pick(1) == 1;
                model.erase(
                    model.begin() + static_cast<ptrdiff_t>(pos),
                    model.begin() + static_cast<ptrdiff_t>(pos + static_cast<uint64_t>(len)));
                // Both forms delete the same items. For pos 2 and len 3, the backward one is
                // remove(4, -3), covering 4, 3 and 2.
                state.apply_local_op(backward ? remove(static_cast<int64_t>(pos) + len - 1, -len)
                                              : remove(static_cast<int64_t>(pos), len),
                                     id);
                counter += static_cast<Counter>(len);
            } else if (kind == 2) {
                const auto from = static_cast<uint32_t>(pick(model.size() - 1));
                const auto to = static_cast<uint32_t>(pick(model.size() - 1));
                // A copy, because the erase would leave a reference pointing at another value or
                // past the end.
                const VornValue value = model[from];
                model.erase(model.begin() + from);
                model.insert(model.begin() + to, value);
                // The model has already moved the value but the state has not, so `from` still
                // finds the right element here.
                state.apply_local_op(move(from, to, *state.element_id_at(from)), id);
                ++counter;
            } else {
                const uint64_t at = pick(model.size() - 1);
                model[at] = VornValue::from_i64(-counter);
                state.apply_local_op(set(*state.element_id_at(at), model[at]), id);
                ++counter;
            }
            // Comparing after every step stops at the first op that goes wrong; the costlier
            // consistency check runs once per seed.
            ASSERT_EQ(state.iter_values(), model) << step;
        }
        state.check();
        EXPECT_EQ(state.list_item_count(), model.size());
        EXPECT_EQ(state.elements().size(), model.size());
    }
}

}  // namespace
}  // namespace vorn
