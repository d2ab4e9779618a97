// The version graph's nodes: how changes extend, split and create them, and how nodes of
// stored history are loaded as lookups reach them.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/vorn_dag.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::map_change;
using testing::OpLogHarness;

// The death test on an unparsed counter matches an id printed as numbers, so changing A's value
// means changing that expected message too.
constexpr PeerID A = 1;
constexpr PeerID B = 2;
constexpr PeerID C = 3;

// Uses EXPECT_TRUE because the fatal ASSERT_TRUE can't be used in a function that returns a value.
// The id is printed on failure, and the ref is returned either way.
DagNodeRef node_at(VornDag& dag, ID id) {
    DagNodeRef node = dag.get_node(id);
    EXPECT_TRUE(node) << to_string(id);
    return node;
}

// The second change depends on the peer's own last op, A2, which nothing else depends on, so the
// node grows from 3 to 3 + 2 = 5 ops. Lamports run along with the counters: A4 has lamport 4, and
// A5 is past the end.
TEST(DagNodes, AChainOfOnePeerStaysOneNode) {
    OpLogHarness h;
    h.append({A, 0}, {}, 3);
    h.append({A, 3}, {{A, 2}}, 2);
    VornDag& dag = h.oplog.dag();
    ASSERT_EQ(dag.nodes().size(), 1u);
    const DagNodeRef node = dag.nodes()[0];
    EXPECT_EQ(node->len, 5u);
    EXPECT_FALSE(node->has_dependents);
    EXPECT_EQ(dag.vv().get(A), 5);
    EXPECT_EQ(dag.frontiers(), Frontiers(ID{A, 4}));
    EXPECT_EQ(dag.get_lamport({A, 4}), 4u);
    EXPECT_EQ(dag.get_lamport({A, 5}), std::nullopt);
}

// Same two changes of A as in the chain test, but B0 depends on A2 before A continues. The first
// node therefore stays at 3 ops and A3 starts a second one, leaving two heads, A4 and B0.
TEST(DagNodes, ADependentStopsTheNodeFromGrowing) {
    OpLogHarness h;
    h.append({A, 0}, {}, 3);
    h.append({B, 0}, {{A, 2}});
    h.append({A, 3}, {{A, 2}}, 2);
    VornDag& dag = h.oplog.dag();
    EXPECT_TRUE(node_at(dag, {A, 0})->has_dependents);
    EXPECT_EQ(node_at(dag, {A, 0})->len, 3u);
    const DagNodeRef second = node_at(dag, {A, 3});
    EXPECT_EQ(second->cnt, 3);
    EXPECT_EQ(second->len, 2u);
    EXPECT_EQ(dag.frontiers(), deps_of({{A, 4}, {B, 0}}));
}

// C0 depends on A3, in the middle of the node for A0 to A9. The node is cut right after the dep:
// the head keeps counters 0 to 3, the tail takes 4 to 9 with lamport 0 + 4 and depends on A3. C0
// gets lamport 4, one above A3's.
TEST(DagNodes, ADepInsideANodeSplitsIt) {
    OpLogHarness h;
    h.append({A, 0}, {}, 10);
    h.append({B, 0}, {{A, 9}});  // the tail's last ID gets a dependent first
    h.append({C, 0}, {{A, 3}});
    VornDag& dag = h.oplog.dag();
    const DagNodeRef head = node_at(dag, {A, 0});
    const DagNodeRef tail = node_at(dag, {A, 4});
    EXPECT_EQ(head->len, 4u);
    EXPECT_TRUE(head->has_dependents);
    EXPECT_EQ(tail->cnt, 4);
    EXPECT_EQ(tail->len, 6u);
    EXPECT_EQ(tail->lamport, 4u);
    EXPECT_EQ(tail->deps, Frontiers(ID{A, 3}));
    EXPECT_TRUE(tail->has_dependents);  // kept from the node before the split
    EXPECT_EQ(dag.get_lamport({C, 0}), 4u);
}

// Growing a node leaves a ref already handed out as it was, so code that holds one across an
// append must look the node up again to see the new length.
TEST(DagNodes, ReadersKeepTheNodeTheyHold) {
    OpLogHarness h;
    h.append({A, 0}, {}, 2);
    const DagNodeRef held = h.oplog.dag().get_node({A, 0});
    h.append({A, 2}, {{A, 1}}, 3);
    EXPECT_EQ(held->len, 2u);
    EXPECT_EQ(h.oplog.dag().get_node({A, 0})->len, 5u);
}

TEST(DagNodes, LamportLookups) {
    OpLogHarness h;
    h.append({A, 0}, {}, 2);
    h.append({B, 0}, {{A, 1}}, 2);
    VornDag& dag = h.oplog.dag();
    EXPECT_EQ(dag.next_lamport_after({}), 0u);
    // One more than the highest lamport among the given heads: A0 has 0 and B1 has 3, so the
    // answer is 4. No heads give 0, and a head the graph doesn't hold gives no value.
    EXPECT_EQ(dag.next_lamport_after(deps_of({{A, 0}, {B, 1}})), 4u);
    EXPECT_EQ(dag.next_lamport_after(Frontiers(ID{C, 0})), std::nullopt);

    // The lamport of 1 passed in is deliberately too low. The call overwrites it from the deps: A1
    // has 1 and B0 has 2, so the change gets 3.
    Change change = map_change(h.c.map, {C, 0}, 1, deps_of({{A, 1}, {B, 0}}));
    EXPECT_FALSE(dag.update_lamport_from_deps(change));
    EXPECT_EQ(change.lamport, 3u);
    change.deps = deps_of({{B, 0}, {C, 9}});
    // A true result reports a dep the graph doesn't hold, here C9; false means the lamport was
    // set.
    EXPECT_TRUE(dag.update_lamport_from_deps(change));
}

TEST(DagNodes, ThePendingTransactionNodeIsFoundOutsideTheMap) {
    OpLogHarness h;
    h.append({A, 0}, {}, 2);
    OpLog& log = h.oplog;
    // Two local ops in a row, of 3 ops and then 1, share one pending node: it starts at counter 2,
    // ends up with 4 ops and keeps the deps of the first.
    EXPECT_FALSE(log.apply_local_op({A, 2}, 3, 2, Frontiers(ID{A, 1})));
    EXPECT_FALSE(log.apply_local_op({A, 5}, 1, 5, Frontiers(ID{A, 4})));
    const DagNodeRef pending = log.dag().pending_txn_node();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->cnt, 2);
    EXPECT_EQ(pending->len, 4u);
    EXPECT_EQ(pending->deps, Frontiers(ID{A, 1}));
    EXPECT_EQ(log.dag().get_node({A, 4}), pending);
    EXPECT_EQ(log.dag().get_lamport({A, 5}), 5u);
    // The log's version, heads and op count already include the pending ops: 2 appended plus 4
    // pending makes 6. The node map still holds just the node for A0 and A1.
    EXPECT_EQ(log.vv().get(A), 6);
    EXPECT_EQ(log.frontiers(), Frontiers(ID{A, 5}));
    EXPECT_EQ(log.op_count_cell()->load(), 6);
    EXPECT_EQ(log.dag().nodes().size(), 1u);
}

// A graph over changes that sit in the change store only: its nodes load lazily.
struct StoredHistory {
    // The arena is declared first because the containers and the store are initialised from it,
    // and members are initialised in declaration order.
    std::shared_ptr<SharedArena> arena = testing::new_arena();
    testing::Containers c{*arena};
    ChangeStore store{arena, std::make_shared<std::atomic<int64_t>>(1000)};
    VersionVector vv;

    // Writes the change to the store and raises vv, without telling any graph. A test then builds
    // a VornDag on the store and hands it vv through set_version_from_store. Counters in vv are
    // exclusive ends: 5 ops from counter 0 raise the peer to 5.
    void add(ID id, Lamport lamport, std::vector<ID> deps, uint32_t len) {
        store.insert_change(map_change(c.map, id, lamport, deps_of(std::move(deps)), len), false,
                            false, nullptr);
        vv_raise_to(vv, id.peer, id.counter + static_cast<Counter>(len));
    }
    // Like add, but with len characters of text, so that a change takes up real room in a block.
    // Each character counts as one op, so 3000 of them from counter 3000 raise the peer to 6000.
    void add_text(ID id, Lamport lamport, std::vector<ID> deps, uint32_t len) {
        store.insert_change(testing::text_change(*arena, c.text, id, lamport,
                                                 deps_of(std::move(deps)), std::string(len, 'x')),
                            false, false, nullptr);
        vv_raise_to(vv, id.peer, id.counter + static_cast<Counter>(len));
    }
};

TEST(DagLazyLoading, LoadsBlocksFromThePeersEndDownToTheId) {
    StoredHistory s;
    // Three blocks of A: each change fills most of a block.
    s.add({B, 0}, 0, {}, 1);
    // The later changes of A also depend on B0, which makes each start a node of its own. With B's
    // block, the store then holds four.
    s.add_text({A, 0}, 0, {}, 3000);
    s.add_text({A, 3000}, 3000, {{A, 2999}, {B, 0}}, 3000);
    s.add_text({A, 6000}, 6000, {{A, 5999}, {B, 0}}, 3000);
    ASSERT_EQ(s.store.blocks_in_memory().size(), 4u);
    VornDag dag(s.store);
    dag.set_version_from_store(s.vv, Frontiers(ID{A, 8999}));

    // The unparsed counter marks where the loaded part of a peer begins. Asking for A6500 loads
    // the block from 6000 and lowers the mark from 9000 to 6000; asking for A3500 lowers it to
    // 3000.
    EXPECT_EQ(dag.get_lamport({A, 6500}), 6500u);
    EXPECT_EQ(dag.unparsed_vv().get(A), 6000);
    EXPECT_EQ(dag.get_lamport({A, 3500}), 3500u);
    EXPECT_EQ(dag.unparsed_vv().get(A), 3000);
    EXPECT_EQ(dag.get_lamport({A, 0}), 0u);
    // Once the first block is loaded, the peer's entry is gone rather than left at 0.
    EXPECT_FALSE(dag.unparsed_vv().get(A));
    EXPECT_EQ(dag.unparsed_vv().get(B), 1);  // untouched until asked
    // B's node was marked as a dependency target on the way.
    EXPECT_TRUE(node_at(dag, {B, 0})->has_dependents);
    // Walking back from the single head A8999 reaches the rest of A and, through the deps, B0,
    // which gives the full stored version.
    EXPECT_EQ(dag.frontiers_to_vv(dag.frontiers()), s.vv);
}

// The stored head's node takes its version off the stored one: the first lookups after a load,
// by this writer's next change and another writer's change on the same head, read no older
// block, and every node's version is the one the loaded nodes give.
TEST(DagLazyLoading, VersionsAtTheStoredHeadReadNoOlderBlock) {
    StoredHistory s;
    s.add({B, 0}, 0, {}, 1);
    s.add_text({A, 0}, 0, {}, 3000);
    s.add_text({A, 3000}, 3000, {{A, 2999}, {B, 0}}, 3000);
    s.add_text({A, 6000}, 6000, {{A, 5999}, {B, 0}}, 3000);
    struct Case {
        ID id;
        testing::Entries past;  // of the node holding the id
    };
    // A node's version covers what comes before its first op, whichever of its ids is asked for:
    // A8999 and A6000 share a node starting at 6000, so both give A up to 6000. A9000 starts its
    // own node because C0 already depends on A8999.
    const std::vector<Case> at_head = {
        {{A, 8999}, {{A, 6000}, {B, 1}}},
        {{A, 6000}, {{A, 6000}, {B, 1}}},
        {{A, 9000}, {{A, 9000}, {B, 1}}},
        {{C, 0}, {{A, 9000}, {B, 1}}},
    };
    const std::vector<Case> older = {{{A, 3500}, {{A, 3000}, {B, 1}}}, {{A, 10}, {}}};
    // Runs with the nodes loaded beforehand and without, since the versions must be the same
    // either way.
    for (const bool loaded_first : {false, true}) {
        SCOPED_TRACE(loaded_first ? "all nodes loaded" : "nodes not loaded");
        VornDag dag(s.store);
        dag.set_version_from_store(s.vv, Frontiers(ID{A, 8999}));
        if (loaded_first) {
            node_at(dag, {A, 0});
            node_at(dag, {B, 0});
        }
        node_at(dag, {A, 8999});
        dag.handle_new_change(map_change(s.c.map, {C, 0}, 9000, Frontiers(ID{A, 8999})), false);
        dag.handle_new_change(map_change(s.c.map, {A, 9000}, 9000, Frontiers(ID{A, 8999})), false);
        // The order matters: the cases at the head come first, so that the unparsed counters can
        // be checked before the older cases load the remaining blocks.
        for (const auto* cases : {&at_head, &older}) {
            for (const Case& c : *cases) {
                SCOPED_TRACE(to_string(c.id));
                EXPECT_EQ(dag.node_vv(node_at(dag, c.id)),
                          ImVersionVector::from_vv(testing::vv(c.past)));
            }
            if (cases == &at_head && !loaded_first) {
                EXPECT_EQ(dag.unparsed_vv().get(A), 6000);
                EXPECT_EQ(dag.unparsed_vv().get(B), 1);
            }
        }
        // The heads are now C0 and A9000, and together they name the graph's version. A8999 alone
        // covers neither of these two new ops.
        EXPECT_TRUE(dag.frontiers_name(dag.frontiers(), dag.vv()));
        EXPECT_FALSE(dag.frontiers_name(Frontiers(ID{A, 8999}), dag.vv()));
    }
}

// No op has a negative counter: asking for one, before or after the peer's nodes loaded, or of
// a peer whose history ends at 0 or below, answers "not held" instead of loading past the
// peer's first block.
TEST(DagLazyLoading, ANegativeCounterIsNotHeld) {
    StoredHistory s;
    s.add({B, 0}, 0, {}, 1);
    s.add({A, 0}, 1, {{B, 0}}, 5);
    // The graph is told of C with an end of 0 while the store has no block for it, so an attempt
    // to load C would find nothing.
    VersionVector claimed = s.vv;
    claimed.set(C, 0);
    for (const bool loaded_first : {false, true}) {
        SCOPED_TRACE(loaded_first ? "nodes loaded" : "nodes not loaded");
        VornDag dag(s.store);
        dag.set_version_from_store(claimed, Frontiers(ID{A, 4}));
        if (loaded_first) {
            ASSERT_TRUE(dag.get_node({A, 0}));
        }
        for (const ID id : {ID{A, -1}, ID{B, -1000}, ID{C, -1}}) {
            SCOPED_TRACE(to_string(id));
            EXPECT_FALSE(dag.get_node(id));
            EXPECT_EQ(dag.get_lamport(id), std::nullopt);
            EXPECT_EQ(dag.frontiers_to_vv(Frontiers(id)), std::nullopt);
            EXPECT_EQ(dag.compare_frontiers(Frontiers(id), dag.frontiers()),
                      FrontiersOrder::NotFound);
        }
        // The refused lookups must leave the graph usable. The result equals the stored version
        // without C, as no head leads to it.
        EXPECT_EQ(dag.frontiers_to_vv(dag.frontiers()), s.vv);
    }
}

TEST(DagLazyLoading, OnlyThePartBelowTheUnparsedCounterIsInserted) {
    StoredHistory s;
    s.add({A, 0}, 0, {}, 10);
    VornDag dag(s.store);
    dag.set_version_from_store(
        VersionVector::collect_from(std::vector<std::pair<PeerID, Counter>>{{A, 6}}),
        Frontiers(ID{A, 5}));
    // The stored change has 10 ops, but the graph's version ends at 6, so the loaded node is cut
    // to counters 0 to 5. A7 stays unknown to the graph even though the store has it.
    const DagNodeRef node = node_at(dag, {A, 3});
    EXPECT_EQ(node->len, 6u);
    EXPECT_FALSE(dag.get_node({A, 7}));
}

TEST(DagLazyLoading, APendingDepPointSplitsTheNodeWhenItLoads) {
    StoredHistory s;
    s.add({A, 0}, 0, {}, 10);
    VornDag dag(s.store);
    dag.set_version_from_store(s.vv, Frontiers(ID{A, 9}));
    // A change of B depending on A@4 before A's nodes are loaded: the dep waits as a point.
    Change change = map_change(s.c.map, {B, 0}, 5, Frontiers(ID{A, 4}));
    dag.handle_new_change(change, false);
    // The dep can't mark or split a node that isn't loaded, so its id is kept until the block is
    // read.
    EXPECT_EQ(dag.pending_dep_points(), (std::vector<ID>{{A, 4}}));

    // Loading A applies the waiting point: the node is cut after A4 into counters 0 to 4 and 5 to
    // 9, the first part is marked as having dependents, and the point is dropped.
    const DagNodeRef head = node_at(dag, {A, 2});
    EXPECT_EQ(head->len, 5u);
    EXPECT_TRUE(head->has_dependents);
    EXPECT_EQ(node_at(dag, {A, 7})->cnt, 5);
    EXPECT_TRUE(dag.pending_dep_points().empty());
}

TEST(DagLazyLoading, TrimmedIdsAreNeverLoaded) {
    StoredHistory s;  // an empty store: any load would be fatal
    VornDag dag(s.store);
    dag.set_version_from_store(
        VersionVector::collect_from(std::vector<std::pair<PeerID, Counter>>{{A, 9}}),
        Frontiers(ID{A, 8}));
    dag.set_shallow_root(Frontiers(ID{A, 5}), Frontiers(ID{A, 4}),
                         ImVersionVector::from_vv(VersionVector::collect_from(
                             std::vector<std::pair<PeerID, Counter>>{{A, 5}})));
    // A3 lies below the shallow root's version, where A starts at 5, so the answer comes before
    // the store is consulted.
    EXPECT_FALSE(dag.get_node({A, 3}));
}

// The version claims two ops of A that the store doesn't hold. Loading starts from the peer's end,
// so the message names counter 2 - 1 = 1, not the 0 that was asked for.
TEST(DagLazyLoadingDeathTest, AnUnparsedCounterWithoutAStoredBlockIsFatal) {
    StoredHistory s;
    VornDag dag(s.store);
    dag.set_version_from_store(
        VersionVector::collect_from(std::vector<std::pair<PeerID, Counter>>{{A, 2}}),
        Frontiers(ID{A, 1}));
    EXPECT_DEATH(dag.get_node({A, 0}),
                 "unparsed vv don't match with change store. Id:1@1 is not in change store");
}

TEST(DagNodesDeathTest, BrokenChangesAreFatal) {
    struct Case {
        const char* what;
        std::function<void(OpLogHarness&)> run;
        // Matched as a regular expression, which is why the parentheses in the messages are
        // escaped.
        const char* message;
    };
    const std::vector<Case> cases = {
        {"local change without a pending node",
         [](OpLogHarness& h) {
             // Inserted as a local change, with no apply_local_op before it to create the pending
             // node that such a change takes over.
             h.oplog.insert_new_change(map_change(h.c.map, {A, 0}, 0, {}), true);
         },
         "assertion failed: self.pending_txn_node.take\\(\\).is_some\\(\\)"},
        {"remote change during a transaction",
         [](OpLogHarness& h) {
             // Leaves a pending node open, during which a change from another peer must not be
             // inserted.
             h.oplog.apply_local_op({A, 0}, 1, 0, {});
             h.oplog.insert_new_change(map_change(h.c.map, {B, 0}, 0, {}), false);
         },
         "assertion failed: self.pending_txn_node.is_none\\(\\)"},
        {"lamport gap",
         [](OpLogHarness& h) {
             // A0 and A1 have lamports 0 and 1, so a change that continues the node must have
             // lamport 2; it is given 7.
             h.append({A, 0}, {}, 2);
             h.oplog.insert_new_change(map_change(h.c.map, {A, 2}, 7, Frontiers(ID{A, 1})), false);
         },
         "lamport is not continuous"},
    };
    for (const Case& c : cases) {
        // The harness is built inside the statement, which runs in a child process, so each case
        // starts from an empty log and its crash can't affect the next one.
        EXPECT_DEATH(
            {
                OpLogHarness h;
                c.run(h);
            },
            c.message)
            << c.what;
    }
}

}  // namespace
}  // namespace vorn
