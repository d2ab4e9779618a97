#include "vorn/diff_calc/seq_tracker_part.h"

#include <algorithm>

namespace vorn {

bool SeqTrackerPart::set_up(const VersionVector& base) {
    op_not_after_from = false;
    op_held_by_source = false;
    const bool keep = base.at_or_above(start_vv) && tracker.applied_vv().at_or_above(base);
    if (!keep) {
        tracker = Tracker();
        start_vv = base;
    }
    tracker.checkout(base, false);
    last_op_peer_.reset();
    return !keep;
}

bool SeqTrackerPart::answers_forward(const DiffCalcVersionInfo& info) const {
    return info.to_vv.at_or_above(info.from_vv) && info.replay_base_vv == info.from_vv &&
           !op_not_after_from;
}

bool SeqTrackerPart::answers_beside_source(const DiffCalcVersionInfo& info) const {
    return info.to_vv.at_or_above(info.from_vv) && start_vv == info.replay_base_vv &&
           !op_held_by_source;
}

void SeqTrackerPart::checkout_before_op(const VersionVector* vv_before, PeerID peer) {
    // Along a walk of many peers the version mostly moves at one entry between two changes:
    // reading those spares a comparison of every peer per change.
    if (vv_before && !known_at(*vv_before)) tracker.checkout(*vv_before, false);
    moved_.reset();
    last_op_peer_ = peer;
}

bool SeqTrackerPart::known_at(const VersionVector& vv) const {
    // Past as many changes as peers, a comparison of every entry costs no more.
    if (!moved_ || !last_op_peer_ || moved_->size() >= vv.size()) return false;
    const VersionVector& at = tracker.current_vv();
    if (at.get(*last_op_peer_) != vv.get(*last_op_peer_)) return false;
    return std::ranges::all_of(*moved_, [&](PeerID peer) { return at.get(peer) == vv.get(peer); });
}

}  // namespace vorn
