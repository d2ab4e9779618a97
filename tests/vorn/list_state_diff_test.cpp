// The list state under diffs and local ops: check_diff's refusals with their texts, applying
// with and without event diffs to the same result, whole-state diffs, and local inserts and
// deletes with signed lengths.
#include <gtest/gtest.h>

#include "list_state_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace list_test;

struct CheckCase {
    const char* name;
    size_t size;
    std::vector<SeqDeltaItem> items;
    const char* error;  // nullptr: accepted
};

TEST(ListStateDiff, CheckDiffRefusesWhatDoesNotFit) {
    const IdFull id{2, 0, 0};
    // The check follows a position and a length that grows with inserts. Keeping 1 and inserting 2
    // into 3 items gives position 3 of 5, so deleting 2 fits; with 2 more kept the position is 5
    // and nothing is left. A range whose end is not past its start counts as 0, so 6 to 5 must not
    // wrap to a huge length, and a retain of UINT64_MAX must not overflow the position.
    const std::vector<CheckCase> cases = {
        {"retain past the end", 3, {retain(4)}, "list diff retains 4 items but state only has 3"},
        {"retain to the end then insert", 3, {retain(3), insert_one(num(1), id)}, nullptr},
        {"retain to the end then delete",
         3,
         {retain(3), del(2)},
         "list diff deletes 2 at 3 but state only has 3"},
        {"insert grows the length", 3, {retain(1), insert_range(0, 2, id), del(2)}, nullptr},
        {"delete past the grown length",
         3,
         {retain(1), insert_range(0, 2, id), retain(2), del(2)},
         "list diff deletes 2 at 5 but state only has 5"},
        {"empty range inserts nothing",
         1,
         {insert_range(5, 5, id), retain(2)},
         "list diff retains 2 items but state only has 1"},
        {"reversed range inserts nothing", 1, {insert_range(6, 5, id), del(1)}, nullptr},
        {"delete past the end", 0, {del(1)}, "list diff deletes 1 at 0 but state only has 0"},
        {"huge retain",
         2,
         {retain(UINT64_MAX)},
         "list diff retains 18446744073709551615 items but state only has 2"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListState state = list_of(std::vector<VornValue>(c.size, num(0)));
        const auto checked = state.check_diff(diff_of(c.items));
        if (!c.error) {
            EXPECT_TRUE(checked.has_value());
            continue;
        }
        ASSERT_FALSE(checked.has_value());
        const auto* unknown = checked.error().get<VornError::Unknown>();
        ASSERT_NE(unknown, nullptr);
        // The full message goes on with " at " and more text that the test leaves open, so it
        // compares the start.
        EXPECT_TRUE(unknown->text.starts_with(std::string(c.error) + " at ")) << unknown->text;
        // Refusing a diff leaves the length as it was, even when its first items fit.
        EXPECT_EQ(state.len(), c.size);
    }
}

// A diff over a list of 6: keeps 1, removes 2, inserts a stored range with a child, keeps 1,
// inserts one value, and an empty range that does nothing.
class ListStateApply : public ::testing::Test {
protected:
    // Applied to 0..5: 0 stays, 1 and 2 go, 100, the child and 102 come in, 3 stays, 200 comes in,
    // and 4 and 5 stay without a closing retain. The range points into arena_, so the same arena
    // has to be handed to the apply calls.
    ListStateApply() {
        range_ = arena_.alloc_values({num(100), child(9, ContainerType::Map), num(102)});
        diff_ = diff_of({retain(1), del(2), insert_range(range_.start, range_.end, {3, 50, 10}),
                         retain(1), insert_one(num(200), {4, 60, 20}),
                         insert_range(range_.end, range_.end, {4, 70, 30})});
    }

    SharedArena arena_;
    SliceRange range_;
    Delta diff_;
    const std::vector<VornValue> expected_ = {
        num(0), num(100), child(9, ContainerType::Map), num(102), num(3), num(200), num(4), num(5)};
};

TEST_F(ListStateApply, WithAndWithoutEventsGiveTheSameState) {
    ListState plain = list_of(nums({0, 1, 2, 3, 4, 5}));
    ListState converted = plain;
    ASSERT_TRUE(plain.check_diff(diff_));
    plain.apply_diff(diff_, arena_);
    // Must run before the converting call below, which shares the arena and makes the child known
    // there.
    EXPECT_EQ(arena_.id_to_idx(child_id(9, ContainerType::Map)), std::nullopt);
    const ListEventDiff event = converted.apply_diff_and_convert(diff_, arena_);
    plain.check();
    converted.check();
    EXPECT_EQ(plain.to_vec(), expected_);
    EXPECT_EQ(plain, converted);
    // This is the second value of the range that starts at {3, 50, 10}: lamport and counter both
    // go up by one per value.
    EXPECT_EQ(ids_of(plain)[2], (IdFull{3, 51, 11}));
    EXPECT_EQ(ids_of(plain)[5], (IdFull{4, 60, 20}));
    EXPECT_EQ(plain.get_child_index(child_id(9, ContainerType::Map)), 2u);

    // The diff deletes before it inserts at this position, yet the event holds both in one item,
    // insert first. The untouched tail and the empty range produce no item.
    EXPECT_EQ(event_items(event),
              (std::vector<std::string>{"r1", "i[I64(100), Container(Normal(Map 9@7)), I64(102)]d2",
                                        "r1", "i[I64(200)]"}));
    // The child is known to the arena once an event names it.
    EXPECT_TRUE(arena_.id_to_idx(child_id(9, ContainerType::Map)).has_value());
}

TEST(ListStateDiff, ConvertedInsertsComeInRunsOfEight) {
    SharedArena arena;
    std::vector<VornValue> ten;
    for (int64_t k = 0; k < 10; ++k)
        ten.push_back(num(k));
    const SliceRange range = arena.alloc_values(ten);
    ListState state(kListIdx);
    const ListEventDiff event = state.apply_diff_and_convert(
        diff_of({insert_range(range.start, range.end, {1, 0, 0})}), arena);
    // Ten stored values come out as one run of 8 and one of 2, although the diff inserts them as a
    // single range.
    ASSERT_EQ(event.size(), 2u);
    const auto items = event.items();
    EXPECT_EQ(items[0].as_replace()->value.size(), 8u);
    EXPECT_EQ(items[1].as_replace()->value.size(), 2u);
    EXPECT_FALSE(items[0].attr().from_move);
    EXPECT_EQ(state.to_vec(), ten);
}

TEST(ListStateDiff, ToDiffInsertsTheWholeList) {
    SharedArena arena;
    EXPECT_TRUE(ListState(kListIdx).to_diff(arena).empty());

    std::vector<VornValue> values;
    for (int64_t k = 0; k < 9; ++k)
        values.push_back(k == 4 ? child(3, ContainerType::List) : num(k));
    const ListState state = list_of(values);
    const ListEventDiff event = state.to_diff(arena);
    // 9 values make runs of 8 and 1, which puts the child, at index 4, in the first run.
    ASSERT_EQ(event.size(), 2u);
    EXPECT_EQ(event.data_len(), 9u);
    EXPECT_EQ(event.delta_len(), 9u);
    EXPECT_EQ(event.items()[0].as_replace()->value[4], child(3, ContainerType::List));
    EXPECT_TRUE(arena.id_to_idx(child_id(3, ContainerType::List)).has_value());
}

TEST(ListStateLocalOp, InsertCopiesValuesWithConsecutiveIds) {
    ListState state = list_of(nums({1, 2}));
    const LocalOpContent op = LocalOpContent::Insert{{num(7), child(4)}, 1};
    // apply_local_op returns the child containers it removed, so this insert yields an empty list.
    // The given id goes to the first value; the child takes the next one, lamport 9 and counter 6.
    EXPECT_TRUE(state.apply_local_op(op, IdFull{3, 8, 5}).empty());
    EXPECT_EQ(state.to_vec(), (std::vector{num(1), num(7), child(4), num(2)}));
    EXPECT_EQ(ids_of(state)[2], (IdFull{3, 9, 6}));
    EXPECT_EQ(state.get_child_index(child_id(4)), 2u);
}

struct DeleteCase {
    int64_t pos;
    int64_t signed_len;
    std::vector<VornValue> left;
};

TEST(ListStateLocalOp, DeleteSpansRunEitherWay) {
    // Items 0..7, a child at 4; small and tree forms both reached.
    const std::vector<DeleteCase> cases = {
        {5, -2, {num(0), num(1), num(2), num(3), num(6), num(7)}},
        {5, 0, {num(0), num(1), num(2), num(3), child(1), num(5), num(6), num(7)}},
        {8, 0, {num(0), num(1), num(2), num(3), child(1), num(5), num(6), num(7)}},
        {2, 3, {num(0), num(1), num(5), num(6), num(7)}},
        {7, -7, {num(0)}},
        {0, 1, {num(1), num(2), num(3), child(1), num(5), num(6), num(7)}},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(fmt::format("pos {} len {}", c.pos, c.signed_len));
        ListState state =
            list_of({num(0), num(1), num(2), num(3), child(1), num(5), num(6), num(7)});
        const LocalOpContent op =
            ListOpContent::Delete{{ID{2, 0}, DeleteSpan{c.pos, c.signed_len}}};
        const std::vector<ContainerID> removed = state.apply_local_op(op, IdFull{2, 0, 0});
        state.check();
        EXPECT_EQ(state.to_vec(), c.left);
        const bool child_left = state.get_child_index(child_id(1)).has_value();
        // The child must be reported exactly when it is gone from the index, so a report without a
        // removal fails too.
        EXPECT_EQ(removed.empty(), child_left);
        if (!child_left) {
            EXPECT_EQ(removed, std::vector{child_id(1)});
        }
    }
}

}  // namespace
}  // namespace vorn
