// Rewriting one container's diff so that it applies after another diff of the same container:
// what undo needs to carry a revert past later changes, and saved cursors past remote ones.
// Plain values; one thread at a time.
#pragma once

#include "vorn/state/diff.h"

namespace vorn {

// Sequences and texts transform as deltas; a map drops the keys the other diff also writes and
// a tree the nodes it also touches (both only without priority); counters, unknown kinds and
// two different kinds are left alone.
void transform_container_diff(ResolvedDiff& diff, const ResolvedDiff& other,
                              bool self_has_priority);

}  // namespace vorn
