// The per-container diffs that lead a document's state from one version to another, found by
// checking the state out at both, and the batch that document events fold into. Any thread;
// the caller holds the transaction slot with no transaction open.
#pragma once

#include <vector>

#include "vorn/common/version.h"
#include "vorn/doc/apply_diff.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/state/doc/state_event.h"

namespace vorn {

// One diff per container, in the events' order. A container named twice is the fatal error
// "Duplicate container ID in diff events".
ApplyDiffBatch merge_container_diffs(std::vector<StateEvent> events);

// Checks the state out at `a`, then, recording, at `b`, and returns what the second move
// recorded; a version with itself gives an empty batch. The state is left at `b` (the document
// detached as a checkout leaves it) and its event recording off: the caller turns recording
// off before and restores it after. A version that does not check out is a fatal error.
ApplyDiffBatch diff_between(const VornDoc& doc, const Frontiers& a, const Frontiers& b);

}  // namespace vorn
