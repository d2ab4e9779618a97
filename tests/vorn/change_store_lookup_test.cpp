// Finding changes by ID, by lamport and by span in the blocks held in memory, and the guards
// of the stored-block walk.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/log.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::map_change;

constexpr PeerID A = 1;
constexpr PeerID B = 2;
constexpr PeerID C = 3;

struct Store {
    std::shared_ptr<SharedArena> arena = testing::new_arena();
    testing::Containers c{*arena};
    ChangeStore store{arena, std::make_shared<std::atomic<int64_t>>(1000)};

    void add(ID id, Lamport lamport, std::vector<ID> deps, uint32_t len, int64_t time = 0) {
        store.insert_change(map_change(c.map, id, lamport, deps_of(std::move(deps)), len, time),
                            false, false, nullptr);
    }
    // A change of `len` text characters: 3000 or more fill a block on their own.
    void add_text(ID id, Lamport lamport, std::vector<ID> deps, uint32_t len) {
        store.insert_change(testing::text_change(*arena, c.text, id, lamport,
                                                 deps_of(std::move(deps)), std::string(len, 'x')),
                            false, false, nullptr);
    }
};

// Collects the warnings logged while it lives.
struct Warnings {
    std::vector<LogEvent> events;
    LogSink previous;
    Warnings() {
        previous = set_log_sink([this](const LogEvent& e) {
            events.push_back({e.target, e.message, e.fields});
        });
    }
    ~Warnings() { set_log_sink(std::move(previous)); }
};

TEST(ChangeStoreLookup, ById) {
    Store s;
    // A0-A2, then A3-A4 with a second dep: two changes of one block.
    s.add({A, 0}, 0, {}, 3, 10);
    s.add({A, 3}, 5, {{A, 2}, {B, 0}}, 2, 30);
    const auto second = s.store.get_change({A, 4});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->index, 1u);
    EXPECT_EQ(second->change().id, (ID{A, 3}));
    EXPECT_FALSE(s.store.get_change({A, 5}));  // the block's end counter
    EXPECT_FALSE(s.store.get_change({B, 0}));

    EXPECT_EQ(s.store.max_timestamp_at({}), 0);
    EXPECT_EQ(s.store.max_timestamp_at(Frontiers(ID{A, 1})), 10);
    s.add({B, 0}, 0, {}, 1, 20);
    EXPECT_EQ(s.store.max_timestamp_at(deps_of({{A, 4}, {B, 0}})), 30);
}

TEST(ChangeStoreLookup, OpInsideAChange) {
    Store s;
    Change c = testing::text_change(*s.arena, s.c.text, {A, 0}, 0, {}, "abc");
    c.ops.push_back(testing::map_op(s.c.map, 3, "k", 1));
    s.store.insert_change(c, false, false, nullptr);
    const auto second_atom = s.store.find_change_index({A, 1});
    ASSERT_TRUE(second_atom);
    EXPECT_EQ(second_atom->op_index, 0u);
    const auto second_op = s.store.find_change_index({A, 3});
    ASSERT_TRUE(second_op);
    EXPECT_EQ(second_op->op_index, 1u);
    EXPECT_FALSE(s.store.find_change_index({A, 4}));
}

TEST(ChangeStoreLookup, ByLamport) {
    Store s;
    s.add({A, 0}, 10, {}, 3);                // lamports 10-12
    s.add({A, 3}, 20, {{A, 2}, {B, 9}}, 2);  // 20-21, after a gap
    struct Case {
        Lamport x;
        std::optional<Counter> change;  // first counter of the change found
        std::optional<Counter> exact;   // the op with exactly this lamport
    };
    const std::vector<Case> cases = {
        {9, std::nullopt, std::nullopt},
        {10, 0, 0},
        {12, 0, 2},
        {15, 0, std::nullopt},  // in the gap: the change before it, but no op
        {21, 3, 4},
        {99, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = s.store.get_change_by_lamport_lte(A, c.x);
        ASSERT_EQ(found.has_value(), c.change.has_value()) << c.x;
        if (found) {
            EXPECT_EQ(found->change().id.counter, *c.change) << c.x;
        }
        const auto exact = s.store.get_change_for_lamport(A, c.x);
        EXPECT_EQ(exact, c.exact ? std::optional<ID>(ID{A, *c.exact}) : std::nullopt) << c.x;
    }
    EXPECT_FALSE(s.store.get_change_by_lamport_lte(B, 50));
}

TEST(ChangeStoreLookup, ByLamportBisectsFarBlocks) {
    Store s;
    // Forty blocks of A whose lamports lie 100000 apart.
    for (Counter i = 0; i < 40; ++i) {
        const Counter start = i * 3000;
        s.add_text({A, start}, static_cast<Lamport>(i) * 100000,
                   i == 0 ? std::vector<ID>{} : std::vector<ID>{{A, start - 1}, {B, i}}, 3000);
    }
    ASSERT_EQ(s.store.blocks_in_memory().size(), 40u);
    for (const Counter i : {0, 1, 17, 38, 39}) {
        const auto found =
            s.store.get_change_by_lamport_lte(A, static_cast<Lamport>(i) * 100000 + 7);
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(found->change().id.counter, i * 3000) << i;
        EXPECT_EQ(s.store.get_change_for_lamport(A, static_cast<Lamport>(i) * 100000 + 7),
                  (ID{A, i * 3000 + 7}));
    }
}

TEST(ChangeStoreLookup, ByLamportNearTheLargestCounters) {
    // Midpoints of counters near 2^31 would overflow 32 bits.
    Store s;
    s.add_text({A, 2100000000}, 1000000, {{B, 0}}, 3000);
    s.add_text({A, 2100003000}, 2000000, {{A, 2100002999}, {B, 1}}, 3000);
    const auto found = s.store.get_change_by_lamport_lte(A, 1000005);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->change().id.counter, 2100000000);
}

TEST(ChangeStoreLookup, StoredKeysThatAreNoBlocksAreSkipped) {
    Store s;
    Warnings warnings;
    {
        auto cell = s.store.external_kv();
        std::lock_guard lock(cell->mutex);
        Bytes long_key = block_key({A, 5});
        long_key.push_back(0);
        cell->store->set(long_key, kv::SharedBytes(Bytes{0, 0, 0, 0, 0}));
        // A block that ends inside its counter length.
        cell->store->set(block_key({A, 9}), kv::SharedBytes(Bytes{0x05, 0x80}));
    }
    EXPECT_FALSE(s.store.get_change_by_lamport_lte(A, 100));
    ASSERT_EQ(warnings.events.size(), 1u);
    EXPECT_EQ(warnings.events[0].message, "failed to decode external change block range");
    EXPECT_NE(warnings.events[0].fields.find(
                  "Failed to read counter length: failed to fill whole buffer"),
              std::string::npos);
    EXPECT_NE(warnings.events[0].fields.find("9@1"), std::string::npos);
}

TEST(ChangeStoreLookup, BlocksInSpan) {
    Store s;
    s.add({A, 0}, 0, {}, 3);
    s.add({A, 3}, 3, {{A, 2}, {B, 0}}, 3);
    s.add({A, 6}, 6, {{A, 5}, {B, 0}}, 3);
    s.add({C, 5}, 0, {}, 2);
    struct Case {
        const char* what;
        IdSpan span;
        std::vector<std::pair<size_t, size_t>> ranges;
    };
    const std::vector<Case> cases = {
        {"inside the middle change", {A, {4, 5}}, {{1, 2}}},
        {"across all", {A, {1, 8}}, {{0, 3}}},
        {"from a change's start", {A, {3, 9}}, {{1, 3}}},
        {"empty", {A, {4, 4}}, {}},
        {"a peer without blocks", {B, {0, 3}}, {}},
        {"below the peer's first block", {C, {0, 3}}, {}},
        {"from below the peer's first block", {C, {0, 6}}, {}},
    };
    for (const Case& c : cases) {
        const auto ranges = s.store.get_blocks_in_span(c.span);
        std::vector<std::pair<size_t, size_t>> got;
        for (const BlockChangeRange& r : ranges)
            got.emplace_back(r.from, r.to);
        EXPECT_EQ(got, c.ranges) << c.what;
    }
}

TEST(ChangeStoreLookup, DagNodesOfBlocks) {
    Store s;
    // Three changes of one chain in one block are one node; a second dep starts another.
    s.add({A, 0}, 0, {}, 5);
    s.store.insert_change(map_change(s.c.map, {A, 5}, 5, Frontiers(ID{A, 4}), 2, 5000), false,
                          false, nullptr);
    s.store.insert_change(map_change(s.c.map, {A, 7}, 7, deps_of({{A, 6}, {B, 0}}), 3), false,
                          false, nullptr);
    const auto nodes = s.store.dag_nodes_containing({A, 6});
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 2u);
    EXPECT_EQ((*nodes)[0].len, 7u);
    EXPECT_EQ((*nodes)[1].cnt, 7);
    EXPECT_EQ((*nodes)[1].deps.size(), 2u);
    EXPECT_FALSE(s.store.dag_nodes_containing({A, 10}));
    EXPECT_FALSE(s.store.dag_nodes_containing({B, 0}));
    EXPECT_FALSE(s.store.last_dag_nodes_of_peer(B));
    EXPECT_EQ(s.store.last_dag_nodes_of_peer(A)->size(), 2u);
}

}  // namespace
}  // namespace vorn
