// Random edits of a list state against a plain vector of items: local inserts and deletes in
// both directions, range deletes, single removals and diffs, with every read compared after
// each step, across the sizes where the two forms meet.
#include <random>

#include <gtest/gtest.h>

#include "list_state_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace list_test;

// Two copies of one list go through the same random edits, a ListState and a plain vector of
// items, and are compared in full after each step. A step draws positions and values from one
// seeded generator, edits the vector first to learn which children or values should come back,
// then edits the state and checks what it returns. The comparison draws from the same generator,
// so adding or dropping a draw changes all later steps of a seed. Ids and child counters come from
// one rising counter, which keeps every item distinct and the lookups by id unambiguous.
class ListStateModel : public ::testing::TestWithParam<uint32_t> {
protected:
    // A fatal assertion here leaves only this method, so the caller has to check for it. The
    // lengths are compared first because the loop below indexes the state by the model's
    // positions.
    void expect_same() {
        state_.check();
        ASSERT_EQ(state_.len(), model_.size());
        // The length alone decides the form: at the limit the state is still small, one item more
        // makes it a tree, and deletes must bring it back.
        EXPECT_EQ(state_.is_tree_form(), model_.size() > ListState::kMaxSmallItems);
        std::vector<ListStateItem> items;
        state_.for_each_item([&](const ListStateItem& item) { items.push_back(item); });
        ASSERT_EQ(items, model_);
        for (size_t i = 0; i < model_.size(); ++i) {
            ASSERT_NE(state_.get(i), nullptr);
            EXPECT_EQ(*state_.get(i), model_[i].value);
            // A lookup by child has one right answer only because no child is put in the list
            // twice.
            if (model_[i].value.kind() == VornValue::Kind::Container) {
                EXPECT_EQ(state_.get_child_index(model_[i].value.as_container()), i);
            }
        }
        // One past the end must read as null, and that holds for the empty list too, where this is
        // index 0.
        EXPECT_EQ(state_.get(model_.size()), nullptr);
        if (!model_.empty()) {
            // One random position per step is looked up by id. The check for an empty model
            // matters because there would be no position to draw.
            const size_t i = pick(model_.size());
            EXPECT_EQ(state_.find_index_of_id(model_[i].id.peer, model_[i].id.counter), i);
        }
    }

    // The bound must be at least 1: with 0 the subtraction would wrap to the largest size_t.
    // Callers that may have nothing to choose from add one or check first.
    size_t pick(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(rng_); }

    // A fresh value: a child container one time in four, with a counter never used before.
    VornValue fresh() {
        ++next_;
        return pick(4) == 0 ? child(next_) : num(next_);
    }
    // Reserves ids for a run of n items and returns the first. Counters start at twice the running
    // number and that number then moves by n, so runs never overlap even for the same peer: at 5
    // with n = 3 the run has counters 10 to 12, and the next starts at 16 or later.
    IdFull fresh_id(size_t n) {
        const IdFull id{2 + pick(3), static_cast<Lamport>(next_ * 3), next_ * 2};
        next_ += static_cast<Counter>(n);
        return id;
    }
    // Value k gets the run's counter and lamport plus k, the numbering the state must also give to
    // an insert of several values. No values means no change.
    void model_insert(size_t pos, const std::vector<VornValue>& values, IdFull id) {
        for (size_t k = 0; k < values.size(); ++k) {
            const auto step = static_cast<uint32_t>(k);
            model_.insert(model_.begin() + static_cast<ptrdiff_t>(pos + k),
                          {values[k], IdFull{id.peer, id.lamport + step,
                                             id.counter + static_cast<Counter>(step)}});
        }
    }
    // Removes [start, end) from the model; the children among them in order.
    std::vector<ContainerID> model_delete(size_t start, size_t end) {
        // The children are gathered before the erase, while the positions still point at them. An
        // empty range returns nothing.
        std::vector<ContainerID> children;
        for (size_t i = start; i < end; ++i)
            if (model_[i].value.kind() == VornValue::Kind::Container)
                children.push_back(model_[i].value.as_container());
        model_.erase(model_.begin() + static_cast<ptrdiff_t>(start),
                     model_.begin() + static_cast<ptrdiff_t>(end));
        return children;
    }

    std::mt19937 rng_{GetParam()};
    Counter next_ = 0;
    ListState state_{kListIdx};
    std::vector<ListStateItem> model_;
    // Holds the values that a diff names only by start and end, so it must outlive each diff that
    // is applied.
    SharedArena arena_;
};

TEST_P(ListStateModel, MatchesAVectorOfItems) {
    for (int step = 0; step < 400; ++step) {
        // The length before the edit; every position below is computed from it. Under three items
        // only the two inserting cases can be drawn, so the deleting cases may rely on n being at
        // least 3.
        const size_t n = model_.size();
        // Grow while short, hover around the forms' border, and now and then clear out.
        switch (pick(n < 3 ? 2 : 7)) {
            case 0: {
                // The bound n + 1 lets the position equal the length, which appends.
                const size_t pos = pick(n + 1);
                std::vector<VornValue> values;
                for (size_t k = pick(3) + 1; k > 0; --k)
                    values.push_back(fresh());
                const IdFull id = fresh_id(values.size());
                model_insert(pos, values, id);
                EXPECT_TRUE(state_.apply_local_op(LocalOpContent::Insert{values, pos}, id).empty());
                break;
            }
            case 1: {
                const size_t pos = pick(n + 1);
                const VornValue value = fresh();
                const IdFull id = fresh_id(1);
                model_insert(pos, {value}, id);
                state_.insert(pos, value, id);
                break;
            }
            case 2: {
                // A delete span, backward or forward.
                const size_t len = pick(std::min<size_t>(n, 6)) + 1;
                const bool backward = pick(2) == 0;
                const size_t start = pick(n - len + 1);
                // A backward span starts at its last item and has a negative length. For start 2
                // and length 3, forward is (2, 3) and backward is (4, -3); both remove items 2, 3
                // and 4, and the children are expected in list order either way.
                const int64_t pos =
                    backward ? static_cast<int64_t>(start + len - 1) : static_cast<int64_t>(start);
                const int64_t signed_len =
                    backward ? -static_cast<int64_t>(len) : static_cast<int64_t>(len);
                const std::vector<ContainerID> expected = model_delete(start, start + len);
                const LocalOpContent op =
                    ListOpContent::Delete{{ID{3, 0}, DeleteSpan{pos, signed_len}}};
                EXPECT_EQ(state_.apply_local_op(op, IdFull{3, 0, 0}), expected);
                break;
            }
            case 3: {
                // The start may equal the length and the end may equal the start, so empty ranges
                // are covered as well as a removal of everything.
                const size_t start = pick(n + 1);
                const size_t end = start + pick(n - start + 1);
                const std::vector<ContainerID> expected = model_delete(start, end);
                std::vector<ContainerID> removed;
                state_.delete_range(start, end, &removed);
                EXPECT_EQ(removed, expected);
                break;
            }
            case 4: {
                const size_t i = pick(n);
                // Copied out because the next line erases the item it is read from.
                const VornValue value = model_[i].value;
                model_delete(i, i + 1);
                EXPECT_EQ(state_.remove(i), value);
                break;
            }
            default: {
                // A diff: keep some, delete some, insert a stored range, keep, insert one.
                const size_t keep = pick(n + 1);
                const size_t gone = pick(n - keep + 1);
                std::vector<VornValue> stored;
                for (size_t k = pick(10); k > 0; --k)
                    stored.push_back(fresh());
                const SliceRange range = arena_.alloc_values(stored);
                const IdFull range_id = fresh_id(stored.size());
                const VornValue one = fresh();
                const IdFull one_id = fresh_id(1);
                const size_t then_keep = pick(n - keep - gone + 1);
                const Delta diff = diff_of({retain(keep), del(gone),
                                            insert_range(range.start, range.end, range_id),
                                            retain(then_keep), insert_one(one, one_id)});
                // The diff counts along the old list while these calls work on the changed one, so
                // the delete comes first and the last insert is shifted by the stored values. With
                // keep 4, gone 3, two stored values and then_keep 1, items 4 to 6 go, the pair
                // lands at 4 and the single value at 7.
                model_delete(keep, keep + gone);
                model_insert(keep, stored, range_id);
                model_insert(keep + stored.size() + then_keep, {one}, one_id);
                ASSERT_TRUE(state_.check_diff(diff));
                if (pick(2) == 0) {
                    const ListEventDiff event = state_.apply_diff_and_convert(diff, arena_);
                    // Kept and inserted items count and deleted ones do not; items after the last
                    // insert are not part of the event. The numbers above give 4 + 2 + 1 + 1 = 8.
                    EXPECT_EQ(event.data_len(), keep + stored.size() + then_keep + 1);
                } else {
                    state_.apply_diff(diff, arena_);
                }
                break;
            }
        }
        // Stops at the first step that differs, since later steps would only repeat the damage.
        ASSERT_NO_FATAL_FAILURE(expect_same()) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ListStateModel, ::testing::Values(1, 2, 3, 17, 4242));

}  // namespace
}  // namespace vorn
