/*
 * Cuts graph nodes into slices and joins them back into runs. Slicing works out again the fields
 * that depend on where the cut falls, and the merging append grows the last node of a list when
 * the new one merely continues it.
 */
#include "vorn/oplog/dag_node.h"

#include "vorn/common/fatal.h"

namespace vorn {

DagNode DagNode::slice(uint64_t from, uint64_t to) const {
    DagNode out;
    out.peer = peer;
    out.cnt = cnt + static_cast<Counter>(from);
    out.lamport = lamport + static_cast<Lamport>(from);
    out.len = to - from;
    out.deps = from > 0 ? Frontiers(ID{peer, out.cnt - 1}) : deps;
    if (vv) {
        out.vv = *vv;
        // The entry is an exclusive end: slicing from 3 a node that starts at counter 10 gives a
        // slice at 13, whose past holds its own peer up to 12.
        out.vv->set(peer, out.cnt);
    }
    out.has_dependents = to == len ? has_dependents : true;
    return out;
}

void debug_fmt(DebugOut& out, const DagNode& node) {
    DebugStruct(out, "DagNode")
        .field("peer", node.peer)
        .field("cnt", node.cnt)
        .field("lamport", node.lamport)
        .field("len", node.len)
        .field("deps", node.deps)
        .field("has_dependents", node.has_dependents)
        .finish();
}

void push_dag_node_merging(std::vector<DagNode>& list, DagNode node) {
    if (!list.empty()) {
        DagNode& last = list.back();
        const auto dep = node.deps.as_single();
        // A node with dependents is not grown, because a dep is expected to name its node's last
        // ID.
        if (!last.has_dependents && last.peer == node.peer &&
            last.cnt + static_cast<Counter>(last.len) == node.cnt && dep &&
            last.lamport + static_cast<Lamport>(last.len) == node.lamport &&
            dep->peer == last.peer) {
            if (dep->counter != last.ctr_last())
                fatal("a continuing node should depend on the previous node's last ID");
            last.len += node.len;
            last.has_dependents = node.has_dependents;
            return;
        }
    }
    list.push_back(std::move(node));
}

}  // namespace vorn
