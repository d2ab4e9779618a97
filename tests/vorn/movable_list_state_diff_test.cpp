// The movable-list state under the diff calculator's diffs: which move or set wins in each
// mode, the events the diffs report (checked against a plain vector every time), and the whole
// list as a value and as one diff.
#include <gtest/gtest.h>

#include "movable_list_state_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace movable_test;

// [a, b, c] as one insert of peer 1 at lamport 10: elements and items L10@1, L11@1, L12@1.
MovableListState abc() {
    MovableListState state(kListIdx);
    state.apply_local_op(insert(strs({"a", "b", "c"}), 0), op(1, 10, 0));
    return state;
}

MovableListInnerDelta diff(std::vector<Step> list, HashMap<IdLp, ElementDelta> elements = {}) {
    return {std::move(list), std::move(elements)};
}

const IdLp kA = lp(1, 10), kB = lp(1, 11), kC = lp(1, 12);

// Moves of a, each deleting a's first item, as each state would receive them.
struct ConcurrentMoves {
    // Peer 2 moves a to the end, peer 3 (same lamport, greater peer) between b and c.
    static MovableListInnerDelta to_end_first() {
        return diff({delete_items(1), retain(2), insert_items({op(2, 20, 0)})},
                    {{kA, place(lp(2, 20))}});
    }
    static MovableListInnerDelta between_after_to_end() {
        return diff({retain(1), insert_items({op(3, 20, 0)})}, {{kA, place(lp(3, 20))}});
    }
    static MovableListInnerDelta between_first() {
        return diff({delete_items(1), retain(1), insert_items({op(3, 20, 0)})},
                    {{kA, place(lp(3, 20))}});
    }
    static MovableListInnerDelta to_end_after_between() {
        return diff({retain(3), insert_items({op(2, 20, 0)})}, {{kA, place(lp(2, 20))}});
    }
};

TEST(MovableListDiff, ConcurrentMovesResolveToTheGreaterIdInEitherOrder) {
    MovableListState first = abc();
    std::vector<Shown> shown = apply_and_show(first, ConcurrentMoves::to_end_first(), Mode::Import);
    EXPECT_EQ(shown.back(), (Shown{str("a"), true}));
    apply_and_show(first, ConcurrentMoves::between_after_to_end(), Mode::Import);

    MovableListState second = abc();
    apply_and_show(second, ConcurrentMoves::between_first(), Mode::Import);
    // The losing move changes nothing that shows.
    const Event none = second.apply_diff(ConcurrentMoves::to_end_after_between(), Mode::Import);
    second.check();
    EXPECT_TRUE(none.empty()) << debug(none);

    for (const MovableListState* state : {&first, &second}) {
        EXPECT_EQ(state->iter_values(), strs({"b", "a", "c"}));
        EXPECT_EQ(item_ids(*state),
                  (std::vector{op(1, 11, 1), op(3, 20, 0), op(1, 12, 2), op(2, 20, 0)}));
        EXPECT_EQ(item_visibility(*state), (std::vector{true, true, true, false}));
        EXPECT_EQ(state->list_item_count(), 4u);
        EXPECT_EQ(state->len(), 3u);
    }
    EXPECT_EQ(first, second);
}

// An element whose position and value ids are the greater ones, given a diff with smaller ids.
TEST(MovableListDiff, OnlyImportComparesIds) {
    const struct {
        Mode mode;
        bool replaced;
    } cases[] = {
        {Mode::Checkout, true},
        {Mode::Import, false},
        {Mode::ImportGreaterUpdates, true},
        {Mode::Linear, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(debug(c.mode));
        MovableListState state = abc();
        state.apply_local_op(set(kA, str("A")), op(5, 50, 0));
        // a moves onto a new item of the greatest id, at the end.
        apply_and_show(state,
                       diff({retain(3), insert_items({op(5, 60, 1)})}, {{kA, place(lp(5, 60))}}),
                       Mode::Linear);
        // The diff puts a back on an item of a smaller move, at the front, with a smaller set.
        const std::vector<Shown> shown =
            apply_and_show(state,
                           diff({insert_items({op(4, 40, 0)})},
                                {{kA, place(lp(4, 40), lp(4, 41), str("old"), true)}}),
                           c.mode);
        EXPECT_EQ(state.iter_values(),
                  c.replaced ? strs({"old", "b", "c"}) : strs({"b", "c", "A"}));
        EXPECT_EQ(state.get_element(kA)->pos, c.replaced ? lp(4, 40) : lp(5, 60));
        EXPECT_EQ(state.get_element(kA)->value_id, c.replaced ? lp(4, 41) : lp(5, 50));
        EXPECT_EQ(state.list_item_count(), 5u);
        if (c.replaced) {
            EXPECT_EQ(shown.front(), (Shown{str("old"), false}));
        }
    }
}

TEST(MovableListDiff, ConcurrentSetsKeepTheGreaterId) {
    const auto set_b = [](PeerID peer, std::string_view value) {
        return diff({}, {{kB, place(std::nullopt, lp(peer, 30), str(value), true)}});
    };
    MovableListState first = abc();
    apply_and_show(first, set_b(2, "two"), Mode::Import);
    apply_and_show(first, set_b(3, "three"), Mode::Import);
    MovableListState second = abc();
    apply_and_show(second, set_b(3, "three"), Mode::Import);
    const Event skipped = second.apply_diff(set_b(2, "two"), Mode::Import);
    EXPECT_TRUE(skipped.empty()) << debug(skipped);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.iter_values(), strs({"a", "three", "c"}));
    EXPECT_EQ(first.get_element(kB)->value_id, lp(3, 30));
}

// A set whose value is already shown reports nothing but still takes its id, so that states fed
// the same sets in other orders keep one id and judge a later set alike.
TEST(MovableListDiff, SetOfTheSameValueReportsNothingAndTakesTheId) {
    MovableListState state = abc();
    const Event event = state.apply_diff(
        diff({}, {{kB, place(std::nullopt, lp(2, 30), str("b"), false)}}), Mode::Import);
    EXPECT_TRUE(event.empty()) << debug(event);
    EXPECT_EQ(state.get_element(kB)->value_id, lp(2, 30));
    const Event later = state.apply_diff(
        diff({}, {{kB, place(std::nullopt, lp(2, 20), str("x"), true)}}), Mode::Import);
    EXPECT_TRUE(later.empty());
    EXPECT_EQ(state.iter_values(), strs({"a", "b", "c"}));
}

// One diff removes a's item and places a on a new one: shown as a delete and an insert that is
// marked as a move when the value stays.
TEST(MovableListDiff, DeletedItemWithTheElementPlacedElsewhere) {
    const struct {
        const char* name;
        ElementDelta delta;
        std::vector<Shown> shown;
    } cases[] = {
        {"value kept",
         place(lp(2, 20), kA, str("a"), false),
         {{str("b"), false}, {str("c"), false}, {str("a"), true}}},
        {"value changed",
         place(lp(2, 20), lp(2, 21), str("A"), true),
         {{str("b"), false}, {str("c"), false}, {str("A"), false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Mode mode : {Mode::Checkout, Mode::Import, Mode::Linear}) {
            MovableListState state = abc();
            EXPECT_EQ(
                apply_and_show(state,
                               diff({delete_items(1), retain(2), insert_items({op(2, 20, 0)})},
                                    {{kA, c.delta}}),
                               mode),
                c.shown);
            EXPECT_EQ(state.list_item_count(), 3u);
        }
    }
}

// A diff that names only what changed (the modes that hand over the ops' own changes) still
// re-places an element whose item it deletes, with the value the state had.
TEST(MovableListDiff, PartialEntriesAreCompletedFromTheRemovedElement) {
    for (const Mode mode : {Mode::Linear, Mode::ImportGreaterUpdates, Mode::Import}) {
        SCOPED_TRACE(debug(mode));
        MovableListState state = abc();
        state.apply_local_op(set(kA, str("A")), op(1, 13, 3));
        apply_and_show(state,
                       diff({delete_items(1), retain(1), insert_items({op(2, 20, 0)})},
                            {{kA, place(lp(2, 20))}}),
                       mode);
        EXPECT_EQ(state.iter_values(), strs({"b", "A", "c"}));
        EXPECT_EQ(state.get_element(kA)->value_id, lp(1, 13));
    }
}

TEST(MovableListDiff, ElementWhoseItemIsGoneDisappears) {
    // a loses its item; the diff's move of a names an item that no longer exists.
    MovableListState moved = abc();
    apply_and_show(moved, diff({delete_items(1)}, {{kA, place(lp(9, 90), kA, str("a"))}}),
                   Mode::Import);
    EXPECT_EQ(moved.get_element(kA), nullptr);
    EXPECT_EQ(moved.iter_values(), strs({"b", "c"}));

    // c, shown, moves onto an item that is not there.
    MovableListState lost = abc();
    apply_and_show(lost, diff({}, {{kC, place(lp(9, 90))}}), Mode::Checkout);
    EXPECT_EQ(lost.get_element(kC), nullptr);
    EXPECT_EQ(lost.list_item_count(), 3u);

    // A new element placed on a missing item is not kept.
    MovableListState never = abc();
    const Event event = never.apply_diff(
        diff({}, {{lp(4, 1), place(lp(4, 1), lp(4, 1), str("n"), true)}}), Mode::Import);
    EXPECT_TRUE(event.empty());
    EXPECT_EQ(never.get_element(lp(4, 1)), nullptr);
    never.check();
}

TEST(MovableListDiff, DeleteOfItemsShowsOnlyTheVisibleOnes) {
    MovableListState state = abc();
    // An invisible item between a and b.
    apply_and_show(state, diff({retain(1), insert_items({op(2, 20, 0), op(2, 21, 1)})}),
                   Mode::Import);
    EXPECT_EQ(item_visibility(state), (std::vector{true, false, false, true, true}));
    std::vector<Shown> doc = shown_of(state.iter_values());
    const Event event = state.apply_diff(diff({retain(1), delete_items(3)}), Mode::Import);
    apply_event(doc, event);
    EXPECT_EQ(shown_values(doc), strs({"a", "c"}));
    EXPECT_EQ(event.items(), (std::vector{Event::Item::retain(1), Event::Item::pure_delete(1)}));
    state.check();
}

// New elements of a diff (inserts seen for the first time) show where their items are.
TEST(MovableListDiff, NewElementsShowAtTheirItems) {
    MovableListState state = abc();
    HashMap<IdLp, ElementDelta> elements;
    elements[lp(2, 20)] = place(lp(2, 20), lp(2, 20), str("x"), true);
    elements[lp(2, 21)] = place(lp(2, 21), lp(2, 21), child(4), true);
    apply_and_show(state,
                   diff({retain(2), insert_items({op(2, 20, 0), op(2, 21, 1)}), delete_items(1)},
                        std::move(elements)),
                   Mode::Import);
    EXPECT_EQ(state.iter_values(), (std::vector{str("a"), str("b"), str("x"), child(4)}));
    EXPECT_EQ(state.child_position(child(4).as_container()), 3u);
}

TEST(MovableListDiff, EventIndexesOfAPositionChange) {
    const std::vector<VornValue> seven = strs({"0", "1", "2", "3", "4", "5", "6"});
    // Element 5 to visible index 2; element 2 to after element 5.
    const struct {
        size_t elem;
        size_t item_index;
        MoveEventIndexes expected;
    } cases[] = {
        {5, 2, {2, 6}},
        {2, 6, {6, 2}},
    };
    for (const auto& c : cases) {
        MovableListState state(kListIdx);
        state.apply_local_op(insert(seven, 0), op(1, 0, 0));
        const IdLp elem = *state.element_id_at(c.elem);
        state.insert_list_item(c.item_index, op(2, 20, 0));
        const ElemPosUpdate update = state.update_elem_pos(elem, lp(2, 20), false);
        EXPECT_TRUE(update.became_visible);
        EXPECT_EQ(state.move_event_indexes(update), c.expected);
    }
}

TEST(MovableListDiff, BrokenDiffsStop) {
    MovableListState state = abc();
    EXPECT_DEATH(state.apply_diff(diff({retain(2), delete_items(2)}), Mode::Import),
                 "deletes beyond the list");
    EXPECT_DEATH(state.apply_diff(diff({insert_items({op(1, 10, 0)})}), Mode::Import),
                 "two list items have one id");
}

// Only a forged change names an element without the insert that made it: such an element has
// no value or no position, and stays absent in every mode, beside the items the diff brings.
TEST(MovableListDiff, NewElementWithoutPositionOrValueStaysAbsent) {
    const std::pair<const char*, ElementDelta> cases[] = {
        {"position only", place(lp(4, 1))},
        {"value only", place(std::nullopt, lp(4, 1), str("x"), true)},
    };
    for (const auto& [name, delta] : cases) {
        for (const Mode mode : {Mode::Checkout, Mode::Import}) {
            SCOPED_TRACE(name);
            MovableListState state = abc();
            const Event event = state.apply_diff(
                diff({retain(1), insert_items({op(4, 1, 0)})}, {{lp(4, 1), delta}}), mode);
            state.check();
            EXPECT_TRUE(event.empty()) << debug(event);
            EXPECT_EQ(state.iter_values(), strs({"a", "b", "c"}));
            EXPECT_EQ(state.get_element(lp(4, 1)), nullptr);
            EXPECT_EQ(state.list_item_count(), 4u);
        }
    }
}

TEST(MovableListDiff, WholeListAsValueAndDiff) {
    MovableListState state(kListIdx);
    EXPECT_TRUE(state.to_diff().empty());
    EXPECT_EQ(state.get_value(), VornValue::from_list({}));

    std::vector<VornValue> values;
    for (int64_t i = 0; i < 19; ++i)
        values.push_back(VornValue::from_i64(i));
    state.apply_local_op(insert(values, 0), op(1, 0, 0));
    // Invisible items in the middle are skipped.
    apply_and_show(
        state,
        diff({retain(5), insert_items({op(2, 30, 0)}), retain(9), insert_items({op(2, 31, 1)})}),
        Mode::Import);
    std::vector<Shown> doc;
    const Event whole = state.to_diff();
    apply_event(doc, whole);
    EXPECT_EQ(shown_values(doc), values);
    EXPECT_EQ(whole.size(), 3u);  // runs of at most 8 values
    EXPECT_EQ(state.get_value(), VornValue::from_list(values));
}

}  // namespace
}  // namespace vorn
