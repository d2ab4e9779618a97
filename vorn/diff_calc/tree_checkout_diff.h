// The tree diff between two versions of one movable-tree container, computed through the
// container's replay cache in the op log's history cache. Runs on the diff's thread with the
// op log in hand; takes the history cache's mutex for the whole call.
#pragma once

#include "vorn/common/container_idx.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/tree/tree_diff.h"

namespace vorn {

// The node changes that take the tree at `from_vv` to the tree at `to_vv`, in the order the
// tree state applies them: a node coming into view is followed by Creates of its subtree.
// Every op of one version that sorts after the first op the two versions do not share is
// rewound, newest first, and the target's ops from there are replayed in (lamport, peer) order,
// a move under the node itself or a descendant taking no effect. Leaves the replay cache at
// `to_vv`. The container must have tree ops in the op log (a fatal error otherwise).
TreeDelta tree_checkout_diff(OpLog& oplog, ContainerIdx idx, const DiffCalcVersionInfo& info);

}  // namespace vorn
