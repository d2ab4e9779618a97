// The op log's side of a transaction: where it starts, how its local ops extend the pending
// version, and how its commit enters the op log.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/oplog/local_op.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::map_change;
using testing::OpLogHarness;

constexpr PeerID A = 1;
constexpr PeerID B = 2;

TEST(LocalOp, Lengths) {
    struct Case {
        const char* what;
        LocalOpContent content;
        uint64_t len;
    };
    const std::vector<Case> cases = {
        {"values",
         LocalOpContent(LocalOpContent::Insert{{VornValue::from_i64(1), VornValue::null()}, 0}), 2},
        {"text with a two-byte character",
         LocalOpContent(LocalOpContent::InsertText{"h\xC3\xA9llo", 5, 0}), 5},
        {"backward delete", LocalOpContent(ListOpContent::Delete{{{A, 0}, {4, -3}}}), 3},
        {"forward delete", LocalOpContent(ListOpContent::Delete{{{A, 0}, {4, 2}}}), 2},
        {"map set", LocalOpContent(MapSet{InternalString("k"), std::nullopt}), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local_op_len(c.content), c.len) << c.what;
}

TEST(TxnStart, CounterLamportAndBaseTime) {
    OpLogHarness h;
    h.oplog.insert_new_change(map_change(h.c.map, {A, 0}, 0, {}, 3, 40), false);
    h.oplog.insert_new_change(map_change(h.c.map, {B, 0}, 3, Frontiers(ID{A, 2}), 2, 70), false);
    const auto start = h.oplog.txn_start_point(A, Frontiers(ID{B, 1}), true);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->next_counter, 3);
    EXPECT_EQ(start->next_lamport, 5u);
    EXPECT_EQ(start->base_time, 70);

    const auto fresh = h.oplog.txn_start_point(9, {}, true);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->next_counter, 0);
    EXPECT_EQ(fresh->next_lamport, 0u);
    EXPECT_EQ(fresh->base_time, 0);
}

TEST(TxnStart, AStateBehindThePeersLatestOpIsRefused) {
    OpLogHarness h;
    h.append({A, 0}, {}, 3);
    h.append({B, 0}, {{A, 1}});
    const auto refused = h.oplog.txn_start_point(A, Frontiers(ID{B, 0}), true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), VornError(VornError::ConcurrentOpsWithSamePeerID{A, 1, 3}));
    EXPECT_TRUE(h.oplog.txn_start_point(A, Frontiers(ID{B, 0}), false));
    EXPECT_TRUE(h.oplog.txn_start_point(A, deps_of({{A, 2}, {B, 0}}), true));
}

// A start at the peer's last local commit counts on from there, unless another copy of the
// peer's history went further and the graph holds its ops.
TEST(TxnStart, AtTheLastLocalCommitCountsFromThePeersLatestOp) {
    OpLogHarness h;
    OpLog& log = h.oplog;
    log.apply_local_op({A, 0}, 2, 0, {});
    log.insert_new_change(map_change(h.c.map, {A, 0}, 0, {}, 2), true);
    const Frontiers tip(ID{A, 1});
    const auto renewal = log.txn_start_point(A, tip, true);
    ASSERT_TRUE(renewal);
    EXPECT_EQ(renewal->next_counter, 2);
    EXPECT_EQ(renewal->next_lamport, 2u);
    EXPECT_EQ(log.txn_start_point(B, tip, true)->next_counter, 0);

    h.append({A, 2}, {{A, 1}});
    const auto behind = log.txn_start_point(A, tip, false);
    ASSERT_TRUE(behind);
    EXPECT_EQ(behind->next_counter, 3);
    EXPECT_EQ(behind->next_lamport, 2u);
    const auto refused = log.txn_start_point(A, tip, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), VornError(VornError::ConcurrentOpsWithSamePeerID{A, 1, 3}));
}

TEST(LocalOp, OpsExtendThePendingVersionAndTheCommitTakesIt) {
    OpLogHarness h;
    h.append({A, 0}, {}, 2);
    OpLog& log = h.oplog;
    const Frontiers base(ID{A, 1});
    // Five characters, one of them two bytes long, then a one-op continuation.
    const Op text = h.arena->convert_op_content(
        LocalOpContent(LocalOpContent::InsertText{"h\xC3\xA9llo", 5, 0}), 2, h.c.text);
    EXPECT_EQ(op_atom_len(text), 5u);
    log.apply_local_op({A, 2}, 5, 2, base);
    EXPECT_EQ(log.vv().get(A), 7);
    EXPECT_EQ(log.frontiers(), Frontiers(ID{A, 6}));
    const DagNodeRef first = log.dag().pending_txn_node();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->deps, base);
    log.apply_local_op({A, 7}, 1, 7, Frontiers(ID{A, 6}));
    EXPECT_EQ(log.dag().pending_txn_node()->len, 6u);
    EXPECT_EQ(first->len, 5u);  // a reader keeps its copy
    EXPECT_EQ(log.op_count_cell()->load(), 8);

    Change commit{.id = {A, 2},
                  .lamport = 2,
                  .deps = base,
                  .timestamp = 0,
                  .message = nullptr,
                  .ops = {text, testing::map_op(h.c.map, 7, "k", 1)}};
    log.insert_new_change(commit, true);
    EXPECT_FALSE(log.dag().pending_txn_node());
    EXPECT_EQ(log.vv().get(A), 8);
    ASSERT_EQ(log.dag().nodes().size(), 1u);
    EXPECT_EQ(log.dag().nodes()[0]->len, 8u);
    // A local change within the merge interval joins the peer's previous change.
    const Change& stored = log.change_store().get_change({A, 7})->change();
    EXPECT_EQ(stored.id, (ID{A, 0}));
    EXPECT_EQ(stored.atom_len(), 8u);
    EXPECT_EQ(log.op_count_cell()->load(), 8);
}

// The graph node of a committed transaction may serve the next one; a reader that still holds
// it, or a version computed for it, must not show through.
TEST(LocalOp, TheNextTransactionsNodeIsItsOwn) {
    OpLogHarness h;
    OpLog& log = h.oplog;
    log.apply_local_op({A, 0}, 1, 0, {});
    const DagNodeRef held = log.dag().pending_txn_node();
    log.insert_new_change(map_change(h.c.map, {A, 0}, 0, {}), true);
    log.apply_local_op({A, 1}, 2, 1, Frontiers(ID{A, 0}));
    EXPECT_EQ(held->cnt, 0);
    EXPECT_EQ(held->len, 1u);
    EXPECT_TRUE(held->deps.empty());

    // Nobody holds this one when it is committed; its version was computed meanwhile.
    EXPECT_EQ(log.dag().node_vv(log.dag().pending_txn_node()).get(A), 1);
    log.insert_new_change(map_change(h.c.map, {A, 1}, 1, Frontiers(ID{A, 0}), 2), true);
    log.apply_local_op({A, 3}, 1, 3, Frontiers(ID{A, 2}));
    const DagNodeRef next = log.dag().pending_txn_node();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->cnt, 3);
    EXPECT_EQ(next->len, 1u);
    EXPECT_EQ(next->lamport, 3u);
    EXPECT_EQ(next->deps, Frontiers(ID{A, 2}));
    EXPECT_FALSE(next->has_dependents);
    EXPECT_EQ(log.dag().node_vv(next).get(A), 3);
}

TEST(LocalOpDeathTest, APendingNodeOfAnotherPeerIsFatal) {
    OpLogHarness h;
    h.oplog.apply_local_op({A, 0}, 1, 0, {});
    EXPECT_DEATH(h.oplog.apply_local_op({B, 0}, 1, 1, Frontiers(ID{B, 0})),
                 "assertion failed: node.peer == start_id.peer &&");
}

}  // namespace
}  // namespace vorn
