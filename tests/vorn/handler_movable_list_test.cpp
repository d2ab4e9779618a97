// The movable list handler: moves that keep element ids, op indexes that count the items moves
// leave empty, bounds and misuse errors, commit events, detached lists and their attaching,
// cursors, and list deltas applied as moves checked against a plain vector model.
#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/document_record.h"
#include "vorn/state/movable_list/movable_list_state.h"
#include "vorn/state/store/container_state.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

VornValue num(int64_t n) {
    return VornValue::from_i64(n);
}

VornValue nums(std::initializer_list<int64_t> values) {
    std::vector<VornValue> out;
    for (const int64_t n : values)
        out.push_back(num(n));
    return VornValue::from_list(std::move(out));
}

// Works for attached lists alone: with_state gives an error for a detached one, and the result is
// dereferenced here without a test.
const AttachedHandler& attached(const MovableListHandler& list) {
    return **list.with_state();
}

// The element ids in list order.
std::vector<IdLp> element_ids(const MovableListHandler& list) {
    // The state stays locked while the ids are read. They are copied into the result, which
    // remains usable after the lock is gone.
    auto state = attached(list).doc->state->lock();
    const MovableListState* s =
        (*state->store().with_state_mut(attached(list).idx))->get<MovableListState>();
    std::vector<IdLp> ids;
    for (size_t i = 0; i < s->len(); ++i)
        ids.push_back(*s->element_id_at(i));
    return ids;
}

// Puts an item showing no element at `op_index`, as a concurrent move of its element leaves
// behind; local moves take their old item away.
void add_empty_item(const MovableListHandler& list, size_t op_index) {
    // Changes the state directly, past the transaction, so no op or event hint is recorded. The
    // visible values stay as they are, while op indexes from op_index on shift by one.
    auto state = attached(list).doc->state->lock();
    MovableListState* s =
        (*state->store().with_state_mut(attached(list).idx))->get<MovableListState>();
    s->insert_list_item(op_index, IdFull{77, 1000, 0});
}

// Copies the ops of the open transaction, so the result outlives the lock. In a fresh ListDoc the
// four set-up inserts are still pending and come first, which puts a test's own ops at index 4 and
// later.
std::vector<Op> pending_ops(const VornDoc& doc) {
    auto slot = doc->txn->lock();
    return (*slot)->local_ops();
}

// Returns an empty vector when the transaction holds no hint for this list. Callers that take
// back() therefore need an edit on the list beforehand.
std::vector<EventHint> pending_hints(const VornDoc& doc, const MovableListHandler& list) {
    auto slot = doc->txn->lock();
    const auto found = (*slot)->event_hints().find(attached(list).idx);
    if (found == (*slot)->event_hints().end()) return {};
    return found->second;
}

// Gives null both for ops that are not list ops and for list ops of another kind. The pointer
// leads into the op passed in, so the caller has to keep that op alive while using it.
template <class T>
const T* list_op(const Op& op) {
    const ListOpContent* content = op.content.get<ListOpContent>();
    return content ? content->get<T>() : nullptr;
}

// Inserts and deletes are counted in elements, moves in ops, so the totals do not depend on how
// neighbouring inserts or deletes are joined into one op.
struct OpCounts {
    size_t inserts = 0;
    size_t moves = 0;
    size_t deletes = 0;
    bool operator==(const OpCounts&) const = default;
};

OpCounts count_ops(const std::vector<Op>& ops) {
    OpCounts counts;
    for (const Op& op : ops) {
        // One insert op can cover a run of elements, so its length is added and not just 1.
        // Deletes below are treated likewise, while a move names a single element.
        if (list_op<ListOpContent::Insert>(op)) counts.inserts += op_atom_len(op);
        if (list_op<ListOpContent::Move>(op)) ++counts.moves;
        if (list_op<ListOpContent::Delete>(op)) counts.deletes += op_atom_len(op);
    }
    return counts;
}

// A document whose root movable list "ml" holds 0, 1, 2, 3.
struct ListDoc {
    // The members below are initialised before this body runs. The inserts stay uncommitted and
    // take counters 0 to 3, which the expected ids in the tests rely on. Failures are reported
    // with ADD_FAILURE, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    ListDoc() {
        for (int64_t n = 0; n < 4; ++n) {
            if (!list.insert(static_cast<uint64_t>(n), num(n))) ADD_FAILURE() << "insert";
        }
    }
    // Has to be declared before the list, since members are initialised in declaration order and
    // the list is obtained from the document.
    VornDoc doc = auto_doc();
    MovableListHandler list = get_movable_list(doc, "ml");
};

TEST(MovableList, AMoveReadsBackInItsNewOrderWithIdsKept) {
    struct Case {
        uint64_t from;
        uint64_t to;
        // The old index of the element found at each new place. As element n holds the value n, it
        // gives both the expected values and the expected ids.
        std::vector<size_t> order;
    };
    // The target is the index the element has after the move. Taking 0 out of 0, 1, 2, 3 leaves 1,
    // 2, 3, and placing it at index 2 gives 1, 2, 0, 3.
    const Case cases[] = {
        {0, 2, {1, 2, 0, 3}}, {3, 1, {0, 3, 1, 2}}, {0, 3, {1, 2, 3, 0}},
        {3, 0, {3, 0, 1, 2}}, {2, 2, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        ListDoc d;
        // Read before the move, because the test is about these same ids turning up in the new
        // order. A move done as delete and insert would show the right values under a new id.
        const std::vector<IdLp> before = element_ids(d.list);
        ASSERT_TRUE(d.list.move(c.from, c.to).has_value());
        std::vector<VornValue> expected;
        std::vector<IdLp> expected_ids;
        for (const size_t i : c.order) {
            expected.push_back(num(static_cast<int64_t>(i)));
            expected_ids.push_back(before[i]);
        }
        EXPECT_EQ(d.list.get_value(), VornValue::from_list(expected));
        EXPECT_EQ(element_ids(d.list), expected_ids);
        // The same move on a detached list gives the same order.
        const MovableListHandler detached = MovableListHandler::new_detached();
        for (uint64_t n = 0; n < 4; ++n)
            ASSERT_TRUE(detached.insert(n, num(static_cast<int64_t>(n))).has_value());
        ASSERT_TRUE(detached.move(c.from, c.to).has_value());
        EXPECT_EQ(detached.get_value(), VornValue::from_list(expected));
    }
}

TEST(MovableList, MovesRecordOpIndexesThatCountEmptyItems) {
    ListDoc d;
    const PeerID peer = d.doc.peer_id();
    ASSERT_TRUE(d.list.move(0, 2).has_value());
    std::vector<Op> ops = pending_ops(d.doc);
    // Four set-up inserts and the move; the move is therefore the op at index 4.
    ASSERT_EQ(ops.size(), 5u);
    const auto* first = list_op<ListOpContent::Move>(ops[4]);
    ASSERT_TRUE(first);
    // From a's item to c's item, naming a's element (made by the op with lamport 0).
    EXPECT_EQ(*first, (ListOpContent::Move{0, IdLp{0, peer}, 2}));
    // The event hint carries user indexes and the moved value, while the op above carries op
    // indexes and the element id. The two agree here because the list has no empty item yet.
    EXPECT_EQ(pending_hints(d.doc, d.list).back(), EventHint(EventHint::Move{0, 2, num(0)}));

    // With an empty item at op index 0, b at user index 0 is op index 1 and c op index 2.
    add_empty_item(d.list, 0);
    // The visible order is now 1, 2, 0, 3, so this swaps the first two. The recorded indexes are
    // one higher than those passed in because of the empty item in front.
    ASSERT_TRUE(d.list.move(0, 1).has_value());
    // Replaces the vector that the earlier move pointer leads into, so that pointer must not be
    // used from here on.
    ops = pending_ops(d.doc);
    const auto* second = list_op<ListOpContent::Move>(ops.back());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->from, 1u);
    EXPECT_EQ(second->to, 2u);
    EXPECT_EQ(d.list.get_value(), nums({2, 1, 0, 3}));
    // Reads count visible elements. The items are (empty), 2, 1, 0, 3, so index 2 skips the empty
    // one and gives 0, and index 4 is past the end although there are five items.
    EXPECT_EQ(d.list.get(2), num(0));
    EXPECT_EQ(d.list.get(4), std::nullopt);
}

TEST(MovableList, DeletesSkipTheItemsMovesLeftEmpty) {
    ListDoc d;
    const PeerID peer = d.doc.peer_id();
    add_empty_item(d.list, 1);  // items: 0, (empty), 1, 2, 3
    // Adding the empty item recorded nothing, so the ops from this index on belong to the delete.
    const size_t before = pending_ops(d.doc).size();
    // Three visible elements go, which lie at op indexes 0, 2 and 3. The empty item between them
    // must survive, so one span cannot cover them.
    ASSERT_TRUE(d.list.delete_(0, 3).has_value());
    EXPECT_EQ(d.list.get_value(), nums({3}));
    const std::vector<Op> ops = pending_ops(d.doc);
    std::vector<DeleteSpanWithId> spans;
    for (size_t i = before; i < ops.size(); ++i) {
        const auto* del = list_op<ListOpContent::Delete>(ops[i]);
        ASSERT_TRUE(del);
        spans.push_back(del->span);
    }
    // Each position applies after the deletes before it. Removing 0 leaves (empty), 1, 2, 3 with
    // the value 1 at op index 1; removing that brings 2 to op index 1 as well. The ids are those
    // of the inserts that made the items.
    const std::vector<DeleteSpanWithId> expected{
        {ID{peer, 0}, DeleteSpan{0, 1}},
        {ID{peer, 1}, DeleteSpan{1, 1}},
        {ID{peer, 2}, DeleteSpan{1, 1}},
    };
    EXPECT_EQ(spans, expected);
    // Every hint names the user position 0, so they join.
    EXPECT_EQ(pending_hints(d.doc, d.list).back(), EventHint(EventHint::DeleteList{{0, 3}}));
}

TEST(MovableList, InsertingAtTheLengthGoesAfterEmptyItemsAtTheEnd) {
    ListDoc d;
    add_empty_item(d.list, 4);  // items: 0, 1, 2, 3, (empty)
    ASSERT_TRUE(d.list.insert(4, num(9)).has_value());
    const std::vector<Op> ops = pending_ops(d.doc);
    const auto* insert = list_op<ListOpContent::Insert>(ops.back());
    ASSERT_TRUE(insert);
    // The list shows four elements but has five items, and the insert goes behind the last item.
    // The visible values would read the same for position 4, so the op's position is what proves
    // the rule.
    EXPECT_EQ(insert->pos, 5u);
    EXPECT_EQ(d.list.get_value(), nums({0, 1, 2, 3, 9}));
}

TEST(MovableList, ErrorsNameTheFailingCheckAndRecordNothing) {
    ListDoc d;
    const MovableListHandler detached = MovableListHandler::new_detached();
    ASSERT_TRUE(detached.insert(0, num(9)).has_value());
    ASSERT_TRUE(detached.insert(1, num(8)).has_value());
    // A container reference as a value, used to find out which check comes first when the position
    // or the handler is wrong as well.
    const VornValue ref = VornValue::from_container(ContainerID::normal(1, 1, ContainerType::Map));
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* name;
        // The calls run while the table is being built, in the order written, and the results are
        // compared further down. The index lookups into the table below depend on this order.
        Result<void, VornError> result;
        VornError expected;
    };
    std::vector<Case> cases;
    // Leaves the info text empty, since out of bound errors are compared by position and length.
    const auto bound = [](uint64_t pos, uint64_t len) {
        return VornError(VornError::OutOfBound{pos, len, ""});
    };
    cases.push_back({"insert past the end", d.list.insert(5, num(1)), bound(5, 4)});
    // Both the position and the value are wrong here. The position is reported, so the bounds are
    // checked before the value.
    cases.push_back({"container value past the end", d.list.insert(5, ref), bound(5, 4)});
    cases.push_back({"move from past the end", d.list.move(4, 0), bound(4, 4)});
    cases.push_back({"move to past the end", d.list.move(0, 4), bound(4, 4)});
    // Both indexes are past the end; the error names 5, the source index.
    cases.push_back({"move checks from first", d.list.move(5, 4), bound(5, 4)});
    // A delete reports its end and not its start: 3 + 2 = 5 against a length of 4.
    cases.push_back({"delete past the end", d.list.delete_(3, 2), bound(5, 4)});
    // Adding plainly would wrap round, as 2 plus the largest value gives 1, which looks like a
    // valid end. The end is held at the largest value instead, so the delete is refused.
    cases.push_back({"delete overflowing", d.list.delete_(2, max), bound(max, 4)});
    cases.push_back({"detached insert past the end", detached.insert(3, num(1)), bound(3, 2)});
    cases.push_back({"detached move from", detached.move(2, 0), bound(2, 2)});
    cases.push_back({"detached move to", detached.move(0, 2), bound(2, 2)});
    // On a detached list the start is checked even when nothing is to be deleted. The attached
    // call with zero length further down succeeds at position 100.
    cases.push_back({"detached zero delete past the end", detached.delete_(3, 0), bound(3, 2)});
    cases.push_back({"detached delete overflowing", detached.delete_(1, max), bound(max, 2)});
    cases.push_back({"container value", d.list.insert(0, ref),
                     VornError::ArgErr{"Cannot use a VornValue::Container as a regular value. To "
                                       "create a child container, use "
                                       "insert_container/set_container, or ensure_mergeable_* on "
                                       "maps for mergeable children"}});
    {
        // The guard is confined to this block, so the transaction is not held during the
        // comparisons that follow.
        auto slot = d.doc->txn->lock();
        Transaction& txn = **slot;
        const VornError misuse = VornError::MisuseDetachedContainer{"with_state"};
        cases.push_back(
            {"detached insert_with_txn", detached.insert_with_txn(txn, 0, num(1)), misuse});
        cases.push_back({"detached move_with_txn", detached.move_with_txn(txn, 0, 1), misuse});
        cases.push_back({"detached delete_with_txn", detached.delete_with_txn(txn, 0, 1), misuse});
        // Position 7 lies outside the two elements, and that is reported before the missing
        // attachment.
        cases.push_back(
            {"detached bounds come first", detached.move_with_txn(txn, 0, 7), bound(7, 2)});
        // Expects the same error as the attached container value case, which is the thirteenth in
        // the table. Adding a case before it means adjusting this index and the one used for the
        // message check.
        cases.push_back({"the value check comes before the detached test",
                         detached.insert_with_txn(txn, 0, ref), cases[12].expected});
        // The method returns a handler on success, so its result is reduced to success or error to
        // fit the table.
        Result<Handler, VornError> child =
            detached.insert_container_with_txn(txn, 0, Handler::new_detached(ContainerType::Map));
        cases.push_back({"detached insert_container_with_txn",
                         child ? Result<void, VornError>{} : std::unexpected(child.error()),
                         misuse});
        // Same place and zero length succeed before any check.
        EXPECT_TRUE(detached.move_with_txn(txn, 5, 5).has_value());
        EXPECT_TRUE(d.list.move_with_txn(txn, 9, 9).has_value());
        EXPECT_TRUE(d.list.delete_with_txn(txn, 100, 0).has_value());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.result.has_value());
        // The info text of these errors is checked just for its beginning, so they are compared
        // field by field. Other errors are compared whole.
        if (const auto* got = std::get_if<VornError::OutOfBound>(&c.result.error().variant())) {
            const auto* want = std::get_if<VornError::OutOfBound>(&c.expected.variant());
            ASSERT_TRUE(want);
            EXPECT_EQ(got->pos, want->pos);
            EXPECT_EQ(got->len, want->len);
            EXPECT_TRUE(got->info.starts_with("Position: "));
        } else {
            EXPECT_EQ(c.result.error(), c.expected);
        }
    }
    EXPECT_EQ(cases[13].result.error().message(),
              "The given method (with_state) is not allowed when the container is detached. You "
              "should insert the container to the doc first.");
    // The four set-up inserts are all that is pending: neither the refused calls nor the
    // successful ones without effect recorded an op.
    EXPECT_EQ(d.doc.pending_txn_len(), 4u);
    EXPECT_EQ(detached.get_value(), nums({9, 8}));
}

TEST(MovableList, AChildKeepsItsIdAndContentWhenMoved) {
    ListDoc d;
    const PeerID peer = d.doc.peer_id();
    const Result<Handler, VornError> child =
        d.list.insert_container(1, Handler::new_detached(ContainerType::Map));
    ASSERT_TRUE(child.has_value());
    // The set-up inserts used counters 0 to 3, so the op creating the child has counter 4.
    const ContainerID child_id = ContainerID::normal(peer, 4, ContainerType::Map);
    EXPECT_EQ(child->id(), child_id);
    ASSERT_TRUE(child->as_map()->insert("k", num(7)).has_value());
    // The list has five elements now, so index 4 is the last place. The child was filled before
    // this move, and both its id and its content must come along.
    ASSERT_TRUE(d.list.move(1, 4).has_value());
    EXPECT_EQ(d.list.get(4), VornValue::from_container(child_id));
    EXPECT_EQ(d.list.get_deep_value(),
              VornValue::from_list(
                  {num(0), num(1), num(2), num(3), VornValue::from_map({{"k", num(7)}})}));
}

// Applies a list event to the values it starts from; counts the inserts marked as moves.
std::vector<VornValue> apply_event(std::vector<VornValue> values,
                                   const ListDeltaRope<VornValue>& delta, size_t& moved) {
    // Rebuilds the new list by walking the old values and the delta together. From 0, 1, 2, 3, a
    // delta of delete 1, retain 2, insert 0 gives 1, 2, 0, and the untouched 3 is added at the
    // end.
    std::vector<VornValue> out;
    size_t at = 0;
    for (const auto& item : delta) {
        if (const auto* retain = item.as_retain()) {
            // The checked access throws if a delta retains more than the list holds, so a faulty
            // event fails the test and does not read past the end.
            for (uint64_t k = 0; k < retain->len; ++k)
                out.push_back(values.at(at++));
            continue;
        }
        const auto* replace = item.as_replace();
        // A replace can delete and insert at once: the deleted old values are skipped, then the
        // new ones are put in their place.
        at += replace->delete_;
        for (const VornValue& value : replace->value)
            out.push_back(value);
        // Adds to the caller's count without resetting it, so the caller has to start from zero.
        if (replace->attr.from_move) moved += replace->value.size();
    }
    // A delta need not mention the unchanged tail, so what is left of the old values is copied.
    while (at < values.size())
        out.push_back(values[at++]);
    return out;
}

TEST(MovableList, CommitsShowEditsAsOneListEvent) {
    struct Case {
        const char* name;
        std::function<void(const MovableListHandler&)> edit;
        // The largest number of inserted values the event may mark as moved. It is an upper bound,
        // because a moved element may be gone again by the time of the commit.
        size_t moved;
    };
    const Case cases[] = {
        {"move forward", [](const auto& l) { ASSERT_TRUE(l.move(0, 2)); }, 1},
        {"move back", [](const auto& l) { ASSERT_TRUE(l.move(3, 1)); }, 1},
        {"two moves",
         [](const auto& l) {
             ASSERT_TRUE(l.move(0, 3));
             ASSERT_TRUE(l.move(0, 1));
         },
         2},
        {"delete a range", [](const auto& l) { ASSERT_TRUE(l.delete_(1, 2)); }, 0},
        {"insert then move it",
         [](const auto& l) {
             ASSERT_TRUE(l.insert(1, num(7)));
             ASSERT_TRUE(l.move(1, 4));
         },
         1},
        {"move then delete it",
         [](const auto& l) {
             // The element 0 lands at index 2 and is deleted there, so the event has to show it as
             // removed although the transaction also holds its move.
             ASSERT_TRUE(l.move(0, 2));
             ASSERT_TRUE(l.delete_(2, 1));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListDoc d;
        // Commits the set-up inserts before the log is attached, so that the log sees the edit
        // alone.
        commit_with(d.doc, CommitOptions{});
        EventLog log(d.doc);
        const VornValue before = d.list.get_value();
        c.edit(d.list);
        commit_with(d.doc, CommitOptions{});
        ASSERT_EQ(log.events.size(), 1u);
        ASSERT_EQ(log.events[0].changes.size(), 1u);
        const ContainerChange& change = log.events[0].changes[0];
        EXPECT_EQ(change.container, ContainerID::new_root("ml", ContainerType::MovableList));
        const auto* delta = std::get_if<ListDeltaRope<VornValue>>(&change.diff);
        ASSERT_TRUE(delta);
        size_t moved = 0;
        // The event must turn the values from before the edit into the current ones, whatever
        // steps the edit took.
        EXPECT_EQ(VornValue::from_list(apply_event(before.as_list(), *delta, moved)),
                  d.list.get_value());
        EXPECT_LE(moved, c.moved);
    }
}

TEST(MovableList, DetachedListsHaveTheirOwnContentAndDebugForm) {
    const MovableListHandler detached = MovableListHandler::new_detached();
    // The copy shares the content of the original, and the edits below alternate between the two.
    // The child goes to index 1, which exists as an insert position just because the original
    // received its first value before.
    const MovableListHandler copy = detached;
    ASSERT_TRUE(detached.insert(0, num(1)).has_value());
    const Result<Handler, VornError> child =
        copy.insert_container(1, Handler::new_detached(ContainerType::Map));
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(child->as_map()->insert("k", num(2)).has_value());
    ASSERT_TRUE(detached.move(0, 1).has_value());
    const ContainerID placeholder =
        ContainerID::normal(std::numeric_limits<PeerID>::max(), 0, ContainerType::Map);
    // The shallow value shows a detached child by its placeholder id; the deep value below shows
    // what the child holds.
    EXPECT_EQ(detached.get_value(),
              VornValue::from_list({VornValue::from_container(placeholder), num(1)}));
    EXPECT_EQ(copy.get_deep_value(),
              VornValue::from_list({VornValue::from_map({{"k", num(2)}}), num(1)}));
    EXPECT_EQ(detached.len(), 2u);
    EXPECT_EQ(detached.get(0), VornValue::from_container(placeholder));
    EXPECT_EQ(detached.get(2), std::nullopt);
    // A detached movable list prints its placeholder id with the largest peer number, where a
    // detached map prints the word Detached.
    EXPECT_EQ(debug(detached), "MovableListHandler cid:0@18446744073709551615:MovableList");
    EXPECT_EQ(debug(Handler(detached)), "MovableList(" + debug(detached) + ")");
    const ListDoc d;
    EXPECT_EQ(debug(d.list), "MovableListHandler cid:root-ml:MovableList");
}

TEST(MovableList, AttachingCopiesTheWholeContent) {
    const VornDoc doc = auto_doc();
    const MapHandler root = get_map(doc, "m");
    const MovableListHandler detached = MovableListHandler::new_detached();
    ASSERT_TRUE(detached.insert(0, num(1)).has_value());
    const Result<Handler, VornError> map =
        detached.insert_container(1, Handler::new_detached(ContainerType::Map));
    ASSERT_TRUE(map && map->as_map()->insert("k", num(2)));
    // A movable list inside the movable list, so that the copying has to handle its own kind at a
    // second level.
    const Result<Handler, VornError> inner =
        detached.insert_container(2, Handler::new_detached(ContainerType::MovableList));
    ASSERT_TRUE(inner && inner->as_movable_list()->insert(0, num(3)));
    // A plain value after the two children makes sure that copying carries on behind containers
    // and keeps the order.
    ASSERT_TRUE(detached.insert(3, num(4)).has_value());

    const Result<Handler, VornError> copy = root.insert_container("ml", Handler(detached));
    ASSERT_TRUE(copy.has_value());
    const MovableListHandler* list = copy->as_movable_list();
    ASSERT_TRUE(list && list->is_attached());
    const VornValue expected =
        VornValue::from_list({num(1), VornValue::from_map({{"k", num(2)}}), nums({3}), num(4)});
    EXPECT_EQ(list->get_deep_value(), expected);
    EXPECT_EQ(root.get_deep_value(), VornValue::from_map({{"ml", expected}}));

    // The detached list stays its own; the copy is a container of the document.
    ASSERT_TRUE(detached.delete_(0, 4).has_value());
    EXPECT_EQ(list->get_deep_value(), expected);

    // An attached source is deep-copied: editing the copy's child leaves the source alone.
    const Result<Handler, VornError> second = root.insert_container("again", *copy);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->get_deep_value(), expected);
    const std::optional<VornValue> child = second->as_movable_list()->get(1);
    ASSERT_TRUE(child && child->kind() == VornValue::Kind::Container);
    // Goes by the child's id in the second copy. If both copies referred to the same child, the
    // first one would change as well and the next check would fail.
    ASSERT_TRUE(get_map(doc, child->as_container()).insert("k", num(5)).has_value());
    EXPECT_EQ(list->get_deep_value(), expected);
    EXPECT_NE(second->get_deep_value(), expected);
}

TEST(MovableList, CursorsAnchorAtTheItemAtThePosition) {
    ListDoc d;
    const PeerID peer = d.doc.peer_id();
    const ContainerID id = ContainerID::new_root("ml", ContainerType::MovableList);
    const MovableListHandler empty = get_movable_list(d.doc, "empty");
    // The visible order becomes 1, 2, 3, 0. The move is the op with counter 4, and the item it
    // makes now carries the element 0.
    ASSERT_TRUE(d.list.move(0, 3).has_value());  // the moved element sits on the move's item
    struct Case {
        const char* name;
        std::optional<Cursor> got;
        std::optional<Cursor> expected;
    };
    const ContainerID empty_id = ContainerID::new_root("empty", ContainerType::MovableList);
    // A cursor without an item has no id: on an empty list Middle turns into Left while Right
    // stays, and a position past the end is cut to the length 4 with side Right. Index 1 shows the
    // value 2, inserted by counter 2, while index 3 is anchored at counter 4, the move, and not at
    // the insert that made the element.
    const Case cases[] = {
        {"empty, middle", empty.get_cursor(0, Side::Middle),
         Cursor{std::nullopt, empty_id, Side::Left, 0}},
        {"empty, right", empty.get_cursor(0, Side::Right),
         Cursor{std::nullopt, empty_id, Side::Right, 0}},
        {"past the end", d.list.get_cursor(10, Side::Left),
         Cursor{std::nullopt, id, Side::Right, 4}},
        {"inside", d.list.get_cursor(1, Side::Left), Cursor{ID{peer, 2}, id, Side::Left, 1}},
        {"moved element", d.list.get_cursor(3, Side::Middle),
         Cursor{ID{peer, 4}, id, Side::Middle, 3}},
        {"detached", MovableListHandler::new_detached().get_cursor(0, Side::Left), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// --- Applying deltas ---

// A committed document whose root movable list holds plain numbers and child maps; each child
// map holds its tag under "tag", so that its content tells it apart.
class DeltaDoc {
public:
    // Non-negative entries are plain numbers, negative ones child maps tagged with the number.
    explicit DeltaDoc(const std::vector<int64_t>& entries) {
        for (const int64_t entry : entries) {
            if (entry >= 0) {
                if (!list.insert(list.len(), num(entry))) ADD_FAILURE() << "insert";
                continue;
            }
            // The child has to be attached first and tagged through the returned handler, which
            // writes to the container in the document.
            const Result<Handler, VornError> child =
                list.insert_container(list.len(), Handler::new_detached(ContainerType::Map));
            if (!child || !child->as_map()->insert("tag", num(entry))) ADD_FAILURE() << "child";
        }
        // Commits the content so that the pending ops read after a delta are those of the delta
        // alone.
        commit_with(doc, CommitOptions{});
    }

    // The child or plain value at an index before the delta.
    VornValue at(size_t i) const { return list.get_value().as_list().at(i); }
    // What an entry shows in the deep value.
    static VornValue deep(int64_t entry) {
        // Tags keep the sign of the entry, so a child tagged -1 cannot be mistaken for a plain
        // number.
        return entry >= 0 ? num(entry) : VornValue::from_map({{"tag", num(entry)}});
    }

    // Declared before the list, which is obtained from it during initialisation.
    VornDoc doc = auto_doc();
    MovableListHandler list = get_movable_list(doc, "ml");
};

using Builder = ListDeltaRopeBuilder<VornValue>;

// Adds the values as one insert whose values share the from_move mark. The builder is returned so
// that further steps can be chained.
Builder& put(Builder& b, std::vector<VornValue> values, bool from_move = false) {
    ListValueRun<VornValue> run;
    for (VornValue& value : values)
        run.push_back(std::move(value));
    b.insert(std::move(run), ListDeltaMeta{from_move});
    return b;
}

TEST(MovableListDelta, DeletedChildrenPlacedAgainAreMoved) {
    struct Case {
        const char* name;
        std::vector<int64_t> entries;
        // Builds the delta from the values before it.
        std::function<void(Builder&, const DeltaDoc&)> delta;
        std::vector<int64_t> result;
        // The op counts show how the result was reached: the values alone would not tell a move
        // from a delete followed by a new child.
        OpCounts ops;
    };
    const Case cases[] = {
        {"to the front",
         {-1, -2, -3},
         [](Builder& b, const DeltaDoc& d) { put(b, {d.at(2)}, true).retain(2).delete_(1); },
         {-3, -1, -2},
         {0, 1, 0}},
        {"to the end",
         {-1, -2, -3},
         [](Builder& b, const DeltaDoc& d) {
             // The deleted range lies in front and the child is placed behind the two retained
             // ones, so this is a move towards the end.
             b.delete_(1).retain(2);
             put(b, {d.at(0)}, true);
         },
         {-2, -3, -1},
         {0, 1, 0}},
        {"two children into one deleted range",
         {-1, -2, -3},
         [](Builder& b, const DeltaDoc& d) {
             // Two of the three deleted children come back, yet one move is enough: with -3 at the
             // front the order is -3, -1, -2, where -1 already stands right and -2 is deleted.
             put(b, {d.at(2), d.at(0)}, true);
             b.delete_(3);
         },
         {-3, -1},
         {0, 1, 1}},
        {"towards the end past an earlier deleted range",
         {-1, 5, -2, 6},
         [](Builder& b, const DeltaDoc& d) {
             // Both children come from before their target, so taking one out shifts what follows.
             // Moving index 0 to 3 gives 5, -2, 6, -1, and moving index 1 to 3 then gives 5, 6,
             // -1, -2.
             b.delete_(1).retain(1).delete_(1).retain(1);
             put(b, {d.at(0), d.at(2)}, true);
         },
         {5, 6, -1, -2},
         {0, 2, 0}},
        {"a child placed where it was deleted, after an earlier delete",
         {5, -1},
         [](Builder& b, const DeltaDoc& d) {
             // Once the 5 is deleted, the child already stands where the delta places it. One
             // delete is recorded and no move.
             b.delete_(1);
             put(b, {d.at(1)}, true);
             b.delete_(1);
         },
         {-1},
         {0, 0, 1}},
        {"a plain value from a move is a new element",
         {-1, 5, -2},
         [](Builder& b, const DeltaDoc&) {
             // A plain value has no id by which to find the deleted element, so the from_move mark
             // does not turn it into a move: one insert and one delete are recorded.
             b.retain(1).delete_(1).retain(1);
             put(b, {num(5)}, true);
         },
         {-1, -2, 5},
         {1, 0, 1}},
        {"a child not deleted anywhere stays once",
         {-1, -2},
         [](Builder& b, const DeltaDoc& d) {
             // The child is retained and placed as well. A container can stand in the list once,
             // so the second placing is dropped and no op is recorded.
             b.retain(2);
             put(b, {d.at(0)}, true);
         },
         {-1, -2},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeltaDoc d(c.entries);
        const std::vector<VornValue> before = d.list.get_value().as_list();
        Builder b;
        c.delta(b, d);
        ContainerRemap remap;
        ASSERT_TRUE(d.list.apply_delta(std::move(b).build(), remap).has_value());
        std::vector<VornValue> deep;
        for (const int64_t entry : c.result)
            deep.push_back(DeltaDoc::deep(entry));
        EXPECT_EQ(d.list.get_deep_value(), VornValue::from_list(deep));
        EXPECT_EQ(count_ops(pending_ops(d.doc)), c.ops);
        // An entry here would mean that a child was created anew instead of moved.
        EXPECT_TRUE(remap.empty());
        // Every child in the result is one of the children before.
        const VornValue after = d.list.get_value();
        for (const VornValue& value : after.as_list()) {
            if (value.kind() == VornValue::Kind::Container) {
                // A child made anew with equal content would pass the deep comparison, but its id
                // would not be among those from before.
                EXPECT_NE(std::find(before.begin(), before.end(), value), before.end());
            }
        }
    }
}

TEST(MovableListDelta, UnknownChildrenAreMadeAndRemapped) {
    DeltaDoc d({-1, -2});
    const ContainerID stranger = ContainerID::normal(99, 1, ContainerType::Map);
    const ContainerID renamed = ContainerID::normal(99, 2, ContainerType::Map);
    const VornValue b_ref = d.at(1);
    // The caller can hand in known renames: this one leads from an id the document does not hold
    // to the second child.
    ContainerRemap remap{{renamed, b_ref.as_container()}};
    Builder b;
    // `renamed` leads to the deleted second child, which is moved; `stranger` is made anew.
    put(b, {VornValue::from_container(renamed), VornValue::from_container(stranger)});
    b.retain(1).delete_(1);
    ASSERT_TRUE(d.list.apply_delta(std::move(b).build(), remap).has_value());
    const std::vector<VornValue> after = d.list.get_value().as_list();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], b_ref);
    ASSERT_TRUE(remap.contains(stranger));
    // For an id that leads nowhere a new child of the same type is created, and the remap tells
    // the caller its id. The reference carries no content, so the child starts as an empty map.
    EXPECT_EQ(after[1], VornValue::from_container(remap.at(stranger)));
    EXPECT_EQ(remap.at(stranger).container_type(), ContainerType::Map);
    EXPECT_EQ(
        d.list.get_deep_value(),
        VornValue::from_list({DeltaDoc::deep(-2), VornValue::from_map({}), DeltaDoc::deep(-1)}));

    // A remap cycle ends: the id is taken as it stands and made anew.
    ContainerRemap cycle{{stranger, renamed}, {renamed, stranger}};
    Builder again;
    put(again, {VornValue::from_container(stranger)});
    ASSERT_TRUE(d.list.apply_delta(std::move(again).build(), cycle).has_value());
    // The list had three elements, and the one from the cycle is added as a fourth.
    EXPECT_EQ(d.list.len(), 4u);
}

TEST(MovableListDelta, RefusedDeltasChangeNothing) {
    DeltaDoc d({1, 2, 3});
    struct Case {
        const char* name;
        std::function<void(Builder&)> delta;
        VornError expected;
    };
    // The reach of a delta is the sum of its retains and deletes, so 2 + 2 = 4 is refused for
    // three elements. A retain alone counts too, even though it changes nothing.
    const Case cases[] = {
        {"reaching past the list", [](Builder& b) { b.retain(2).delete_(2); },
         VornError::OutOfBound{4, 3, "apply_delta"}},
        {"a retain past the list", [](Builder& b) { b.retain(4); },
         VornError::OutOfBound{4, 3, "apply_delta"}},
        {"a container inside a plain value",
         [](Builder& b) {
             // The valid insert comes first, so the pending length of 0 shows that the whole delta
             // is checked before a part of it is applied.
             put(b, {num(1)});
             put(b, {VornValue::from_list({VornValue::from_container(
                        ContainerID::normal(1, 1, ContainerType::Map))})});
         },
         VornError::ArgErr{"Cannot use a VornValue::Container as a regular value. To create a "
                           "child container, use insert_container/set_container, or "
                           "ensure_mergeable_* on maps for mergeable children"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        c.delta(b);
        ContainerRemap remap;
        const Result<void, VornError> result = d.list.apply_delta(std::move(b).build(), remap);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
        EXPECT_EQ(d.doc.pending_txn_len(), 0u);
    }
    ContainerRemap remap;
    Builder b;
    // Even an empty delta is refused on a detached list, so the attachment is tested whatever the
    // delta holds.
    EXPECT_EQ(MovableListHandler::new_detached().apply_delta(std::move(b).build(), remap).error(),
              VornError(VornError::MisuseDetachedContainer{"with_state"}));
}

// Random deltas over lists of plain numbers and child maps, against the delta applied to a
// vector: each child the delta deletes and places again must come back with its content, and
// no element other than the deleted ones may go. The commit's event must replay the edit.
TEST(MovableListDelta, RandomDeltasMatchTheVectorModel) {
    // The fixed seed gives the same engine output in each run. The distribution and the shuffle
    // are left to the standard library, so another library can produce other deltas.
    std::mt19937 rng(7);
    // Gives a number from 0 to below - 1, so below has to be at least 1.
    const auto pick = [&](int64_t below) {
        return std::uniform_int_distribution<int64_t>(0, below - 1)(rng);
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<int64_t> entries;
        const int64_t size = pick(9);
        // About a third of the entries are children. They use -(i + 1) and not -i, since index 0
        // would otherwise give 0, which stands for a plain number. The size can be 0, which covers
        // the empty list.
        for (int64_t i = 0; i < size; ++i)
            entries.push_back(pick(3) == 0 ? -(i + 1) : i);
        DeltaDoc d(entries);
        const std::vector<VornValue> before = d.list.get_value().as_list();

        // Which elements the delta deletes, then the children among them to place again.
        std::vector<bool> deleted(entries.size());
        std::vector<size_t> movable;
        for (size_t i = 0; i < entries.size(); ++i) {
            deleted[i] = pick(2) == 0;
            // Just deleted children are placed again. Placing a retained one has no effect, as
            // tested above, and the model would then expect a second copy.
            if (deleted[i] && entries[i] < 0) movable.push_back(i);
        }
        // Shuffled so that children come back in another order than they had, which makes moves
        // cross one another.
        std::shuffle(movable.begin(), movable.end(), rng);
        // List entries are below 8, so numbers from 100 on cannot be confused with them.
        int64_t next_plain = 100;
        std::vector<int64_t> model;
        Builder b;
        // Places a run of random length, possibly none, at the current point of the delta, and
        // records the same in the model.
        const auto maybe_place = [&] {
            while (pick(3) == 0) {
                if (!movable.empty() && pick(2) == 0) {
                    const size_t i = movable.back();
                    // Taken off the stack so that a child is placed at most once, as a container
                    // can stand in the list just once.
                    movable.pop_back();
                    // Children mostly carry the from_move mark and plain values mostly do not, but
                    // both occur, since the result must not depend on the mark.
                    put(b, {before[i]}, pick(4) != 0);
                    model.push_back(entries[i]);
                } else {
                    put(b, {num(next_plain)}, pick(4) == 0);
                    model.push_back(next_plain++);
                }
            }
        };
        for (size_t i = 0; i < entries.size(); ++i) {
            maybe_place();
            if (deleted[i]) {
                b.delete_(1);
            } else {
                b.retain(1);
                model.push_back(entries[i]);
            }
        }
        // The loop places values in front of the entries; this call covers the end of the list,
        // and is the one chance to insert when the list is empty.
        maybe_place();
        commit_with(d.doc, CommitOptions{});
        EventLog log(d.doc);
        ContainerRemap remap;
        // Kept in a variable and not moved into the call, so that a failure below can print the
        // delta.
        const ListDeltaRope<VornValue> delta = std::move(b).build();
        ASSERT_TRUE(d.list.apply_delta(delta, remap).has_value()) << debug(delta);

        std::vector<VornValue> deep;
        for (const int64_t entry : model)
            deep.push_back(DeltaDoc::deep(entry));
        ASSERT_EQ(d.list.get_deep_value(), VornValue::from_list(deep)) << debug(delta);
        EXPECT_TRUE(remap.empty());
        // A moved child is one of the original entries and is placed once, so there can be no more
        // moves than entries.
        EXPECT_LE(count_ops(pending_ops(d.doc)).moves, entries.size());

        commit_with(d.doc, CommitOptions{});
        // A delta that retains everything and places nothing records no op, so there may be no
        // event to replay.
        if (!log.events.empty()) {
            ASSERT_EQ(log.events[0].changes.size(), 1u);
            const auto* event =
                std::get_if<ListDeltaRope<VornValue>>(&log.events[0].changes[0].diff);
            ASSERT_TRUE(event);
            size_t moved = 0;
            // Compares the shallow values, in which children appear as ids. The replayed event
            // therefore has to bring back the same containers and not just equal content.
            EXPECT_EQ(VornValue::from_list(apply_event(before, *event, moved)), d.list.get_value());
        }
    }
}

}  // namespace
}  // namespace vorn
