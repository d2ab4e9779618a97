// DagNode: one node of the version graph, a run of consecutive counters of one peer whose
// lamports run consecutively too, with what the run's first counter depends on. Shared by
// reference count; a holder that changes a shared node copies it first, so readers never see
// a node change. The version vector is a set-once cache filled by readers under the op log's
// lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/version.h"

namespace vorn {

struct DagNode {
    PeerID peer = 0;
    Counter cnt = 0;
    Lamport lamport = 0;  // of cnt; counter c has lamport + (c - cnt)
    uint64_t len = 0;
    Frontiers deps;  // of cnt
    // Another node depends on the last ID, or the node was cut after it: never extended.
    bool has_dependents = false;
    // The version just before cnt, once computed.
    mutable std::optional<ImVersionVector> vv;

    // A node without dependents whose version vector is not computed yet.
    static DagNode run(PeerID peer, Counter cnt, Lamport lamport, uint64_t len, Frontiers deps) {
        DagNode node;
        node.peer = peer;
        node.cnt = cnt;
        node.lamport = lamport;
        node.len = len;
        node.deps = std::move(deps);
        return node;
    }

    int64_t ctr_end() const { return int64_t{cnt} + static_cast<int64_t>(len); }
    Counter ctr_last() const { return static_cast<Counter>(ctr_end() - 1); }
    ID id_start() const { return {peer, cnt}; }
    ID id_last() const { return {peer, ctr_last()}; }
    bool contains(ID id) const {
        return id.peer == peer && id.counter >= cnt && int64_t{id.counter} < ctr_end();
    }
    Lamport lamport_of(Counter counter) const {
        return lamport + static_cast<Lamport>(counter - cnt);
    }
    Lamport lamport_last() const { return lamport + static_cast<Lamport>(len) - 1; }

    // Counters [cnt + from, cnt + to) as a node of their own: a slice after the start depends
    // on the counter before it, and any slice but the tail counts as having dependents.
    DagNode slice(uint64_t from, uint64_t to) const;
};

using DagNodeRef = std::shared_ptr<const DagNode>;

// DagNode { peer, cnt, lamport, len, deps, has_dependents }
void debug_fmt(DebugOut& out, const DagNode& node);

// Appends `node` to a block's node list, or folds it into the last node when it continues
// that node's chain: same peer, continuous counters and lamports, one dep on its last ID.
void push_dag_node_merging(std::vector<DagNode>& list, DagNode node);

}  // namespace vorn
