// ListCalculator: the diff calculator of one list container. Every op it is fed goes into its
// tracker at the op's causal version; the diff between two versions is read off the tracker, or
// off a tracker rebuilt from the container's history when the fed one cannot answer it. Keeps
// its tracker from one computation to the next; one computation at a time, on its thread.
#pragma once

#include <optional>

#include "vorn/common/container_idx.h"
#include "vorn/common/version.h"
#include "vorn/delta/seq_delta.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/diff_calc/seq_tracker_part.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

class ListCalculator {
public:
    explicit ListCalculator(ContainerIdx idx) : idx_(idx) {}

    ContainerIdx idx() const { return idx_; }
    const SeqTrackerPart& part() const { return part_; }
    // The walk fed an op whose causal version does not include the source version.
    void set_op_not_after_from(bool held_by_source) {
        part_.note_op_not_after_from(held_by_source);
    }

    // Keeps or restarts the tracker for a walk from `base` and checks it out there.
    void begin_pass(OpLog& oplog, const VersionVector& base, DiffCalcMode mode);
    // Applies the insert or delete to the tracker, first checked out at vv_before when given;
    // any other op is a fatal error.
    // Before a visit_op with a version: the peers at which it may differ from the version given
    // with the previous op of the pass, none when unknown; the span lasts until that visit.
    void set_vv_changes(std::optional<std::span<const PeerID>> changes) {
        part_.set_moved_peers(changes);
    }
    void visit_op(OpLog& oplog, const OpInChange& op, const VersionVector* vv_before);
    // The list's change from info.from_vv to info.to_vv (mode Checkout), calling
    // on_new_container for every container value it inserts.
    CalculatedDiff<Delta> calculate_diff(ContainerIdx idx, OpLog& oplog,
                                         const DiffCalcVersionInfo& info,
                                         const OnNewContainer& on_new_container);
    void end_pass() {}
    // Whether an insert past the list's end was fed since the calculator was made; known for
    // a tracker fed from the empty version on, outside a shallow history, or from a base whose
    // length check_base_against gave.
    bool saw_damaged_op() const { return saw_damaged_op_; }
    // After begin_pass, where the pass's base held `base_len` items: inserts that reach the
    // base's items are checked too, when the tracker started there.
    void check_base_against(uint64_t base_len);

private:
    ContainerIdx idx_;
    SeqTrackerPart part_;
    bool saw_damaged_op_ = false;
    bool tracker_started_at_base_ = false;
    std::optional<uint64_t> base_len_;
};

}  // namespace vorn
