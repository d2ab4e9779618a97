#include "vorn/diff_calc/seq_tracker_part.h"

namespace vorn {

namespace {

bool at_or_above(const VersionVector& a, const VersionVector& b) {
    const std::partial_ordering order = a.partial_cmp(b);
    return order == std::partial_ordering::equivalent || order == std::partial_ordering::greater;
}

}  // namespace

bool SeqTrackerPart::set_up(const VersionVector& base) {
    op_not_after_from = false;
    const bool keep = at_or_above(base, start_vv) && at_or_above(tracker.applied_vv(), base);
    if (!keep) {
        tracker = Tracker();
        start_vv = base;
    }
    tracker.checkout(base, false);
    return !keep;
}

bool SeqTrackerPart::answers_forward(const DiffCalcVersionInfo& info) const {
    return at_or_above(info.to_vv, info.from_vv) && info.replay_base_vv == info.from_vv &&
           !op_not_after_from;
}

}  // namespace vorn
