// Where a shallow export's history starts: the requested frontiers reduced to one ID (or the
// very beginning), moved off a style's start onto its end, moved back before any style its
// history holds without the end and until every kept op descends from it, and never before the
// shallow root of a history that is already trimmed.
// Runs under the op log's lock, held by the caller.
#pragma once

#include "vorn/common/version.h"
#include "vorn/oplog/oplog.h"
#include "vorn/oplog/vorn_dag.h"

namespace vorn {

// At most one ID; does not fail. The kept history is every op up to `kept_until` that the start
// does not cover: an op concurrent with the start could never be reached from the start's state,
// so the start goes back to its common ancestor with each such op. Frontiers that cannot be
// resolved end at the shallow root of a trimmed history, or pass through for the caller to
// refuse.
Frontiers shallow_start_of(OpLog& oplog, const Frontiers& requested,
                           const VersionVector& kept_until);

// `frontiers` when they lie at or after the graph's shallow root (or nothing is trimmed), else
// the shallow root's frontiers.
Frontiers clamp_to_shallow_root(VornDag& dag, const Frontiers& frontiers);

}  // namespace vorn
