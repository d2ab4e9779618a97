// The entries of the version graph's ancestor search and their order. The search keeps them in
// max-heaps (std::priority_queue, or std::push_heap/pop_heap with std::less), so the greatest
// entry, the latest part of history, comes out first. Plain values.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/common/version.h"

namespace vorn {

// A run of one graph node: len operations of `peer` from counter `cnt` and Lamport `lamport`.
struct NodeSlice {
    Frontiers deps;  // of the node's first operation
    PeerID peer = 0;
    Counter cnt = 0;
    uint64_t len = 0;
    Lamport lamport = 0;

    // Wraps in 32 bits, as the Lamport times themselves do.
    Lamport last_lamport() const { return lamport + static_cast<uint32_t>(len) - 1; }

    // Greater: the later last Lamport time, then the greater peer, then the shorter run (the one
    // that starts later). Other fields take no part, in == as well.
    friend std::strong_ordering operator<=>(const NodeSlice& a, const NodeSlice& b) {
        if (const auto c = a.last_lamport() <=> b.last_lamport(); c != 0) return c;
        if (const auto c = a.peer <=> b.peer; c != 0) return c;
        return b.len <=> a.len;
    }
    friend bool operator==(const NodeSlice& a, const NodeSlice& b) { return (a <=> b) == 0; }
};

// A slice of the search, with the side it was reached from and the heads it was reached through.
struct AncestorSearchEntry {
    NodeSlice node;
    uint8_t side = 0;
    std::vector<ID> origins;

    // By node, then the greater side, then origins element by element (an ID by peer, then by
    // counter), a list that extends another being the greater.
    friend std::strong_ordering operator<=>(const AncestorSearchEntry& a,
                                            const AncestorSearchEntry& b) {
        if (const auto c = a.node <=> b.node; c != 0) return c;
        if (const auto c = a.side <=> b.side; c != 0) return c;
        return std::lexicographical_compare_three_way(a.origins.begin(), a.origins.end(),
                                                      b.origins.begin(), b.origins.end());
    }
    friend bool operator==(const AncestorSearchEntry& a, const AncestorSearchEntry& b) {
        return (a <=> b) == 0;
    }
};

}  // namespace vorn
