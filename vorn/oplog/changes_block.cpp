/*
 * Answers lookups inside one change block: which change holds a counter or a lamport, and which
 * version-graph nodes the block stands for. The searches and the reference types go through
 * parsed(), so the block must have been parsed beforehand, or the process stops with a fatal
 * error. Only dag_nodes also works on a block held as bytes, reading the header instead. The
 * binary searches rely on changes standing in ascending counter and lamport order.
 */
#include "vorn/oplog/changes_block.h"

#include <algorithm>

#include "vorn/common/fatal.h"

namespace vorn {

const std::vector<Change>& ChangesBlock::parsed() const {
    if (!changes) fatal("a change block should be parsed here");
    return *changes;
}

// When no change holds the counter, index is where one would stand. With changes at 0 (length 5)
// and 5 (length 3), counter 6 gives {true, 1} and counter 8 gives {false, 2}.
ChangesBlock::IndexSearch ChangesBlock::change_index(Counter counter) const {
    const std::vector<Change>& list = parsed();
    if (list.empty()) return {false, 0};
    // The first change starting above the target; the one before it may hold the target.
    const auto above =
        std::upper_bound(list.begin(), list.end(), counter,
                         [](Counter c, const Change& ch) { return c < ch.id.counter; });
    if (above == list.begin()) return {false, 0};
    const size_t c = static_cast<size_t>(above - list.begin()) - 1;
    const Change& change = list[c];
    const uint64_t len = change.atom_len();
    if (len > uint64_t{INT32_MAX}) fatal("an op length should fit in 31 bits");
    // Added in 64 bits, since a change ending near INT32_MAX would overflow a Counter.
    if (int64_t{counter} < int64_t{change.id.counter} + static_cast<int64_t>(len)) return {true, c};
    return {false, c + 1};
}

// Does not check that x falls inside the change it finds. With first lamports 3 and 10, x = 7
// gives index 0, x = 50 gives 1 and x = 2 gives none.
std::optional<size_t> ChangesBlock::change_index_by_lamport(Lamport x) const {
    const std::vector<Change>& list = parsed();
    const auto above = std::upper_bound(list.begin(), list.end(), x,
                                        [](Lamport l, const Change& ch) { return l < ch.lamport; });
    if (above == list.begin()) return std::nullopt;
    return static_cast<size_t>(above - list.begin()) - 1;
}

std::vector<DagNode> ChangesBlock::dag_nodes() const {
    std::vector<DagNode> nodes;
    if (changes) {
        for (const Change& change : *changes) {
            const uint64_t len = change.atom_len();
            if (len > uint64_t{INT32_MAX}) fatal("an op length should fit in 31 bits");
            push_dag_node_merging(nodes, DagNode::run(change.id.peer, change.id.counter,
                                                      change.lamport, len, change.deps));
        }
        return nodes;
    }
    // Held as bytes only: the header has all a node needs.
    if (!bytes) fatal("a change block should hold its changes or its bytes");
    const ChangesBlockHeader& header = *bytes->header;
    const size_t n = header.lamports.size();
    // The counters hold one entry more than the lamports, the last being the block's end, so that
    // each length is the gap to the next entry: counters 0, 5, 8 give lengths 5 and 3.
    if (header.counters.size() != n + 1 || header.deps.size() != n)
        fatal("a block header should hold one entry per change");
    for (size_t i = 0; i < n; ++i) {
        const int64_t len = int64_t{header.counters[i + 1]} - int64_t{header.counters[i]};
        push_dag_node_merging(nodes,
                              DagNode::run(header.peer, header.counters[i], header.lamports[i],
                                           static_cast<uint64_t>(len), header.deps[i]));
    }
    return nodes;
}

// The reference points into the block's own list, so it is good only while the block is held.
const Change& BlockChangeRef::change() const {
    const std::vector<Change>& list = block->parsed();
    if (index >= list.size()) fatal("a change index should lie inside its block");
    return list[index];
}

const Change& BlockOpRef::change() const {
    const std::vector<Change>& list = block->parsed();
    if (change_index >= list.size()) fatal("a change index should lie inside its block");
    return list[change_index];
}

const Op& BlockOpRef::op() const {
    const Change& c = change();
    if (op_index >= c.ops.size()) fatal("an op index should lie inside its change");
    return c.ops[op_index];
}

}  // namespace vorn
