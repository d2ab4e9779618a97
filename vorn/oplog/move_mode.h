// The mode of a move between two versions alone, for callers that need no common ancestors.
// Runs under the op log's lock, as the common-ancestor search does.
#pragma once

#include "vorn/common/version.h"
#include "vorn/oplog/common_ancestors.h"
#include "vorn/oplog/vorn_dag.h"

namespace vorn {

// The mode find_common_ancestors gives, without the convergence point or the walk of the
// branches that can no longer meet the other side, which goes on to their roots.
VersionMoveMode find_move_mode(VornDag& dag, const Frontiers& a, const Frontiers& b);

}  // namespace vorn
