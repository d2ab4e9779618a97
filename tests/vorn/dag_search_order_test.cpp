/*
 * Checks the order in which a graph search takes its entries from a max-heap. The entries run
 * through a std::priority_queue, which hands out the greatest first, and the peers, lamports and
 * lengths that come out are compared with the expected sequence. Search entries with a side and a
 * list of origins are also compared pairwise in both directions, so that each rule of the order
 * stands alone.
 */
#include "vorn/oplog/dag_search_order.h"

#include <queue>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

NodeSlice slice(PeerID peer, Lamport lamport, uint64_t len, Counter cnt = 0) {
    return NodeSlice{Frontiers(), peer, cnt, len, lamport};
}

// The order in which a max-heap hands the entries out.
template <class T>
std::vector<T> heap_order(std::vector<T> entries) {
    std::priority_queue<T> heap(entries.begin(), entries.end());
    std::vector<T> out;
    while (!heap.empty()) {
        out.push_back(heap.top());
        heap.pop();
    }
    return out;
}

struct Slot {
    PeerID peer;
    Lamport lamport;
    uint64_t len;
};

std::vector<Slot> slots(const std::vector<NodeSlice>& slices) {
    std::vector<Slot> out;
    for (const auto& s : slices)
        out.push_back({s.peer, s.lamport, s.len});
    return out;
}

bool operator==(const Slot& a, const Slot& b) {
    return a.peer == b.peer && a.lamport == b.lamport && a.len == b.len;
}

void PrintTo(const Slot& s, std::ostream* os) {
    *os << "{peer " << s.peer << ", lamport " << s.lamport << ", len " << s.len << "}";
}

TEST(NodeSliceOrder, LatestLastLamportThenPeerThenShorter) {
    struct Case {
        const char* name;
        std::vector<NodeSlice> entries;
        std::vector<Slot> want;
    };
    // The last lamport is lamport + len - 1: in the first case 10 + 5 - 1 = 14 beats 12 + 2 - 1 =
    // 13, although the other peer is greater. In the last case a len of 2^32 + 1 cut to 32 bits is
    // 1, so both nodes end at lamport 10, and the full 64-bit len still puts the shorter one
    // first.
    const Case cases[] = {
        {"later last lamport first, whatever the peer",
         {slice(100, 12, 2), slice(1, 10, 5)},
         {{1, 10, 5}, {100, 12, 2}}},
        {"same last lamport: greater peer first",
         {slice(3, 10, 5), slice(9, 12, 3)},
         {{9, 12, 3}, {3, 10, 5}}},
        {"same peer and last lamport: the later start first",
         {slice(4, 10, 5), slice(4, 12, 3)},
         {{4, 12, 3}, {4, 10, 5}}},
        {"len compares in 64 bits, lamport wraps in 32",
         {slice(4, 10, (uint64_t{1} << 32) + 1), slice(4, 10, 1)},
         {{4, 10, 1}, {4, 10, (uint64_t{1} << 32) + 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slots(heap_order(c.entries)), c.want) << c.name;
    }
}

TEST(NodeSliceOrder, CounterAndDepsTakeNoPart) {
    const NodeSlice a = slice(4, 10, 5, 0);
    NodeSlice b = slice(4, 10, 5, 77);
    b.deps = Frontiers(ID{1, 2});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a <=> b, std::strong_ordering::equal);
}

TEST(AncestorSearchEntryOrder, ThenSideThenOrigins) {
    const NodeSlice node = slice(5, 10, 3);
    const auto entry = [&](uint8_t side, std::vector<ID> origins) {
        return AncestorSearchEntry{node, side, std::move(origins)};
    };
    struct Case {
        const char* name;
        AncestorSearchEntry greater;
        AncestorSearchEntry lesser;
    };
    // In "node first" the lesser entry has the greater side and the longer list, so the node must
    // decide before both. A peer of 2^63 would be negative if it were read as signed.
    const Case cases[] = {
        {"node first", AncestorSearchEntry{slice(5, 11, 3), 0, {}}, entry(1, {{9, 9}})},
        {"greater side", entry(1, {}), entry(0, {{5, 1}})},
        {"longer list with the same start", entry(0, {{5, 1}, {5, 2}}), entry(0, {{5, 1}})},
        {"greater counter in the first difference", entry(0, {{5, 1}, {5, 3}}),
         entry(0, {{5, 1}, {5, 2}})},
        {"peer before counter", entry(0, {{6, -5}}), entry(0, {{5, 100}})},
        {"peers compare unsigned", entry(0, {{uint64_t{1} << 63, 0}}), entry(0, {{1, 0}})},
        {"counters compare signed", entry(0, {{5, 1}}), entry(0, {{5, -1}})},
    };
    for (const auto& c : cases) {
        EXPECT_GT(c.greater, c.lesser) << c.name;
        EXPECT_LT(c.lesser, c.greater) << c.name;
        // The lesser entry goes in first, so insertion order can't produce the expected front.
        const auto order = heap_order(std::vector{c.lesser, c.greater});
        EXPECT_EQ(order.front(), c.greater) << c.name;
    }
    EXPECT_EQ(entry(2, {{5, 1}}), entry(2, {{5, 1}}));
}

}  // namespace
}  // namespace vorn
