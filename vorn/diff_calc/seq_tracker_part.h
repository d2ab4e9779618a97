// SeqTrackerPart: the tracker a list, movable-list or rich-text calculator keeps between
// computations, with the version it was started from and whether the current pass fed it an op
// from outside the source version. Belongs to its calculator; one thread at a time.
#pragma once

#include "vorn/common/version.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/state/richtext/tracker/tracker.h"

namespace vorn {

struct SeqTrackerPart {
    VersionVector start_vv;
    Tracker tracker;
    // The pass fed an op whose causal version does not include the source version.
    bool op_not_after_from = false;

    // Prepares a pass from `base`: the tracker is kept when base includes start_vv and the
    // tracker holds every op of base, else a new one starts at base. Either way it ends checked
    // out at base. Returns whether the tracker was replaced.
    bool set_up(const VersionVector& base);
    // Whether the fed tracker can answer the diff: it moves forward from the replay base and
    // took no op from outside the source version.
    bool answers_forward(const DiffCalcVersionInfo& info) const;
};

}  // namespace vorn
