// Where a history kept from a version on must start: one op, or the very beginning. Exports that
// trim history pick it from any version they are asked for. Plain functions; the caller holds
// the op log's lock.
#pragma once

#include "vorn/common/version.h"
#include "vorn/oplog/oplog.h"
#include "vorn/oplog/vorn_dag.h"

namespace vorn {

// Several heads meet at their common ancestors, pairwise until one is left (none when a pass
// changes nothing); a style's start moves to its end, which directly follows it; and the result
// never lies before the start of a history that is already trimmed.
Frontiers shallow_start_of(OpLog& oplog, const Frontiers& frontiers);
// The frontiers, or the graph's own trimmed start when they lie before it, are concurrent with
// it or do not resolve.
Frontiers clamp_to_shallow_root(VornDag& dag, const Frontiers& frontiers);

}  // namespace vorn
