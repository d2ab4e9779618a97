// MovableListCalculator: the diff calculator of one movable-list container. Its tracker holds
// the list items (inserts and move anchors) as a list calculator's does; beside it, it keeps per
// element the winning placing op and value op it was fed, and for each move op the element it
// moved. One computation at a time, on its thread.
#pragma once

#include <optional>

#include "vorn/common/container_idx.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/diff_calc/seq_tracker_part.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/movable_list/movable_list_diff.h"

namespace vorn {

class MovableListCalculator {
public:
    explicit MovableListCalculator(ContainerIdx idx) : idx_(idx) {}

    ContainerIdx idx() const { return idx_; }
    const SeqTrackerPart& part() const { return part_; }
    const HashMap<IdLp, ElementDelta>& element_deltas() const { return element_deltas_; }
    const HashMap<ID, IdLp>& move_targets() const { return move_targets_; }
    DiffCalcMode mode() const { return mode_; }
    void set_op_not_after_from(bool held_by_source) {
        part_.note_op_not_after_from(held_by_source);
    }

    // Keeps or restarts the tracker for a walk from `base` and notes the pass's mode; the
    // element records are kept.
    void begin_pass(OpLog& oplog, const VersionVector& base, DiffCalcMode mode);
    // Records the op's element change, then applies it to the tracker, first checked out at
    // vv_before when given. Text and style ops are a fatal error.
    // Before a visit_op with a version: the peers at which it may differ from the version given
    // with the previous op of the pass, none when unknown; the span lasts until that visit.
    void set_vv_changes(std::optional<std::span<const PeerID>> changes) {
        part_.set_moved_peers(changes);
    }
    void visit_op(OpLog& oplog, const OpInChange& op, const VersionVector* vv_before);
    // The list items' change from info.from_vv to info.to_vv and the elements to place.
    CalculatedDiff<MovableListInnerDelta> calculate_diff(ContainerIdx idx, OpLog& oplog,
                                                         const DiffCalcVersionInfo& info,
                                                         const OnNewContainer& on_new_container);
    void end_pass() {}

    // Replaces the tracker and the move records by ones replayed from the container's ops
    // inside `vv`.
    void rebuild(ContainerIdx idx, OpLog& oplog, const VersionVector& vv);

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
    HashMap<IdLp, ElementDelta> element_deltas_;
    HashMap<ID, IdLp> move_targets_;
    DiffCalcMode mode_ = DiffCalcMode::Checkout;
    bool saw_damaged_op_ = false;
    bool tracker_started_at_base_ = false;
    std::optional<uint64_t> base_len_;
};

}  // namespace vorn
