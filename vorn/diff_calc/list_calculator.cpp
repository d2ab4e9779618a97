/*
 * Feeds one list's ops to a sequence tracker, each at its causal version when one is given, and
 * reads the change between two versions off it. A pass runs begin_pass, then check_base_against
 * where the base's length is known, then visit_op per op, then calculate_diff. The damaged-op flag
 * outlives a pass, while the base length is reset by begin_pass.
 */
#include "vorn/diff_calc/list_calculator.h"

#include "vorn/diff_calc/list_diff_items.h"
#include "vorn/diff_calc/seq_op_intake.h"
#include "vorn/diff_calc/tracker_rebuild.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {

void ListCalculator::begin_pass(OpLog&, const VersionVector& base, DiffCalcMode) {
    tracker_started_at_base_ = part_.set_up(base);
    base_len_.reset();
}

void ListCalculator::check_base_against(uint64_t base_len) {
    if (tracker_started_at_base_) base_len_ = base_len;
}

void ListCalculator::visit_op(OpLog& oplog, const OpInChange& op, const VersionVector* vv_before) {
    part_.checkout_before_op(vv_before, op.peer);
    const std::optional<uint64_t> base_len = part_.start_vv.empty() && !oplog.dag().is_shallow()
                                                 ? std::optional<uint64_t>(0)
                                                 : base_len_;
    // Has to come before the op is applied, as it judges the op against the tracker at the op's
    // own version.
    if (base_len && !saw_damaged_op_)
        saw_damaged_op_ = list_op_is_damaged(part_.tracker, list_op_content(op), *base_len);
    apply_list_op_to_tracker(part_.tracker, op);
}

CalculatedDiff<Delta> ListCalculator::calculate_diff(ContainerIdx idx, OpLog& oplog,
                                                     const DiffCalcVersionInfo& info,
                                                     const OnNewContainer& on_new_container) {
    std::vector<CrdtRopeDelta> items;
    if (part_.answers_forward(info)) {
        items = tracker_diff(part_.tracker, info.from_vv, info.to_vv);
    } else {
        // A rebuilt tracker needs the ops of both sides: from {A:3} to {B:2} it replays {A:3,
        // B:2}.
        VersionVector all = info.from_vv;
        vv_merge(all, info.to_vv);
        part_.tracker = rebuild_list_tracker(idx, oplog, all);
        items = tracker_diff(part_.tracker, info.from_vv, info.to_vv);
    }
    return {list_items_to_delta(items, idx, oplog, &on_new_container), DiffCalcMode::Checkout};
}

}  // namespace vorn
