// The list handler: bounds with their reported positions, one delete op per element, children
// with the id of their op, and a new document's map and list edits committed as one change.
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

// Drives attached and detached list handlers and checks the outcome at several depths: error
// positions, ops in the open transaction, child ids, cursors, and finally a committed change with
// its event. The fixture tests share one starting point of four uncommitted inserts, which take
// counters 0 to 3, so the element with value n also has the id with counter n. Later expectations
// on ids, op indexes and pending lengths are all counted from there. The last test uses a document
// of its own, because it needs the first change from counter 0.
VornValue num(int64_t n) {
    return VornValue::from_i64(n);
}

// A document whose root list "l" holds 0, 1, 2, 3 in its open transaction.
class ListFixture : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a length
    // of 4 and four pending ops.
    void SetUp() override {
        for (int64_t n = 0; n < 4; ++n)
            ASSERT_TRUE(list.insert(static_cast<uint64_t>(n), num(n)).has_value());
    }
    // Must stay declared before the list: members are initialised in declaration order, and the
    // list handler is made from this document.
    VornDoc doc = auto_doc();
    ListHandler list = get_list(doc, "l");
};

TEST_F(ListFixture, BoundsErrorsReportTheirPositions) {
    const ListHandler detached = ListHandler::new_detached();
    ASSERT_TRUE(detached.insert(0, num(9)).has_value());
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* name;
        Result<void, VornError> result;
        uint64_t pos;
        uint64_t len;
    };
    // A refused delete reports the end of its range: 2 elements from 3 give 5 against a length of
    // 4. Where the end overflows, as in 2 + max, the maximum is reported and not the wrapped value
    // 1. The detached list checks even a zero-length delete, so 3 + 0 is refused against a length
    // of 1.
    const Case cases[] = {
        {"insert past the end", list.insert(5, num(1)), 5, 4},
        {"delete past the end", list.delete_(3, 2), 5, 4},
        {"delete overflowing", list.delete_(2, max), max, 4},
        {"detached insert past the end", detached.insert(2, num(1)), 2, 1},
        {"detached zero delete past the end", detached.delete_(3, 0), 3, 1},
        {"detached delete overflowing", detached.delete_(1, max), max, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.result.has_value());
        const auto* bound = std::get_if<VornError::OutOfBound>(&c.result.error().variant());
        ASSERT_TRUE(bound);
        EXPECT_EQ(bound->pos, c.pos);
        EXPECT_EQ(bound->len, c.len);
        EXPECT_TRUE(bound->info.starts_with("Position: "));
    }
    // Still just the four inserts of SetUp, so none of the refused calls recorded an op.
    EXPECT_EQ(doc.pending_txn_len(), 4u);
    // A zero-length delete of an attached list is never checked.
    EXPECT_TRUE(list.delete_(100, 0).has_value());
    // Inserting at the length appends.
    EXPECT_TRUE(list.insert(4, num(4)).has_value());
}

TEST_F(ListFixture, AContainerValueIsRefusedAfterTheBoundsCheck) {
    const VornValue ref = VornValue::from_container(ContainerID::normal(1, 1, ContainerType::Map));
    // Position 9 and the container value are both wrong here, and the bounds error wins. The next
    // call uses the valid position 0, so the refusal of the value itself shows.
    EXPECT_TRUE(
        std::holds_alternative<VornError::OutOfBound>(list.insert(9, ref).error().variant()));
    EXPECT_TRUE(std::holds_alternative<VornError::ArgErr>(list.insert(0, ref).error().variant()));
    EXPECT_EQ(doc.pending_txn_len(), 4u);
}

TEST_F(ListFixture, DeletingRecordsOneOpPerElementAtTheStart) {
    const PeerID peer = doc.peer_id();
    ASSERT_TRUE(list.delete_(1, 3).has_value());
    EXPECT_EQ(list.get_value(), VornValue::from_list({num(0)}));
    // The reference taken next points into the open transaction, so this lock guard has to live as
    // long as the ops are read.
    auto slot = doc->txn->lock();
    const std::vector<Op>& ops = (*slot)->local_ops();
    // Four inserts from SetUp plus one delete for each of three elements, so the deletes sit at
    // indexes 4 to 6.
    ASSERT_EQ(ops.size(), 7u);
    for (size_t k = 0; k < 3; ++k) {
        const ListOpContent::Delete* del =
            ops[4 + k].content.get<ListOpContent>()->get<ListOpContent::Delete>();
        ASSERT_TRUE(del);
        // Each delete names its element by the id of the insert that made it: counters 1, 2 and 3.
        EXPECT_EQ(del->span.id_start, (ID{peer, static_cast<Counter>(1 + k)}));
        // The position stays 1 for all three, because the next element moves into the gap after
        // each delete.
        EXPECT_EQ(del->span.span, (DeleteSpan{1, 1}));
    }
}

TEST_F(ListFixture, AChildGetsTheIdOfItsInsert) {
    const PeerID peer = doc.peer_id();
    const Result<Handler, VornError> child =
        list.insert_container(2, Handler::new_detached(ContainerType::Map));
    ASSERT_TRUE(child.has_value());
    // Counters 0 to 3 belong to SetUp's inserts, so the op that creates the child has counter 4,
    // and the child's id is built from it.
    EXPECT_EQ(child->id(), ContainerID::normal(peer, 4, ContainerType::Map));
    ASSERT_TRUE(child->as_map()->insert("k", num(7)).has_value());
    EXPECT_EQ(list.get_deep_value(),
              VornValue::from_list(
                  {num(0), num(1), VornValue::from_map({{"k", num(7)}}), num(2), num(3)}));
}

TEST_F(ListFixture, CursorsAnchorAtTheElementAtThePosition) {
    const PeerID peer = doc.peer_id();
    const ContainerID id = ContainerID::new_root("l", ContainerType::List);
    const ContainerID empty_id = ContainerID::new_root("empty", ContainerType::List);
    const ListHandler empty = get_list(doc, "empty");
    ASSERT_TRUE(list.delete_(0, 1).has_value());  // the element at 1 is now the one made third
    struct Case {
        const char* name;
        std::optional<Cursor> got;
        std::optional<Cursor> expected;
    };
    // After the delete the list holds the elements with counters 1, 2 and 3, so position 1 anchors
    // at counter 2. With no element at the position there is no id: 10 is cut to the length 3 and
    // the side becomes Right, whatever was asked for. In an empty list the position becomes 0 and
    // Middle turns into Left. A detached list gives no cursor at all.
    const Case cases[] = {
        {"empty, middle", empty.get_cursor(0, Side::Middle),
         Cursor{std::nullopt, empty_id, Side::Left, 0}},
        {"empty, right", empty.get_cursor(3, Side::Right),
         Cursor{std::nullopt, empty_id, Side::Right, 0}},
        {"past the end", list.get_cursor(10, Side::Left), Cursor{std::nullopt, id, Side::Right, 3}},
        {"at the end", list.get_cursor(3, Side::Middle), Cursor{std::nullopt, id, Side::Right, 3}},
        {"inside", list.get_cursor(1, Side::Right), Cursor{ID{peer, 2}, id, Side::Right, 1}},
        {"detached", ListHandler::new_detached().get_cursor(0, Side::Left), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(ListAndMap, ANewDocumentsEditsCommitAsOneChange) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    // Set up before the edits, so that it is in place when the commit sends its event.
    EventLog log(doc);
    const MapHandler map = get_map(doc, "m");
    const ListHandler list = get_list(doc, "l");
    ASSERT_TRUE(map.insert("a", num(1)).has_value());
    ASSERT_TRUE(list.insert(0, num(10)).has_value());
    ASSERT_TRUE(list.insert(1, num(11)).has_value());
    ASSERT_TRUE(list.insert(2, num(12)).has_value());
    ASSERT_TRUE(list.delete_(1, 1).has_value());
    commit_with(doc, CommitOptions{});

    const std::optional<Change> change = change_at(doc, ID{peer, 0});
    ASSERT_TRUE(change);
    EXPECT_EQ(change->id, (ID{peer, 0}));
    // Nothing precedes the first change of a new document, so its Lamport time starts at 0 and it
    // has no dependencies.
    EXPECT_EQ(change->lamport, 0u);
    EXPECT_TRUE(change->deps.empty());
    // One map insert, three list inserts and one delete take counters 0 to 4, which is why the
    // frontier below is at 4.
    EXPECT_EQ(change->atom_len(), 5u);
    EXPECT_EQ(doc.oplog_frontiers(), single(peer, 4));
    EXPECT_EQ(list.get_value(), VornValue::from_list({num(10), num(12)}));

    // The list's three inserts at 0, 1, 2 show as one insert, then the delete.
    const std::vector<StateEvent>& events = log.events;
    ASSERT_EQ(events.size(), 1u);
    for (const ContainerChange& c : events[0].changes) {
        if (c.container != ContainerID::new_root("l", ContainerType::List)) continue;
        // The value 11 was inserted and deleted within the same commit, so the expected delta is a
        // single insert of 10 and 12 with no delete in it.
        ListDeltaRopeBuilder<VornValue> expected;
        ListValueRun<VornValue> values;
        values.push_back(num(10));
        values.push_back(num(12));
        expected.insert(values);
        EXPECT_EQ(c.diff, ResolvedDiff(std::move(expected).build()));
    }
}

}  // namespace
}  // namespace vorn
