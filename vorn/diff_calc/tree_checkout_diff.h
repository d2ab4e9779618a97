// The tree diff between two versions of one movable-tree container, and what a revert needs of
// the tree, computed through the container's replay cache in the op log's history cache. Runs
// on the diff's thread with the op log in hand; takes the history cache's mutex for the whole
// call.
#pragma once

#include <optional>
#include <span>

#include "vorn/common/container_idx.h"
#include "vorn/common/key_hasher.h"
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

// What a revert of a span of one peer's ops needs of a tree, read off its replay cache at
// `latest` with no state moved: the revert a checkout from the span's last op back to before
// the span would record (sibling indexes left 0, as a revert is placed by parent and key),
// and which of the asked nodes were alive before the span.
struct TreeRevertView {
    TreeDiff revert;
    HashMap<TreeID, bool> alive_before;
};

// None when the cache cannot tell it so: an op outside the span's past sorts below the
// span's end, the span is not one run of lamports, the history is shallow or holds no op of
// the tree, or the revert would bring a node back into view (only a checkout lists the
// subtree it brings). Leaves the replay cache at `latest`.
std::optional<TreeRevertView> tree_revert_view(OpLog& oplog, ContainerIdx idx, IdSpan span,
                                               const VersionVector& latest,
                                               std::span<const TreeID> asked);

}  // namespace vorn
