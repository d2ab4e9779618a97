// TreeCalculator: the diff calculator of one movable-tree container. In a checkout or import
// pass it takes no notice of the ops it is fed and computes the diff from the container's
// history when asked; in a Linear or ImportGreaterUpdates pass, whose ops come in causal order,
// it records one item per op as it comes. Belongs to one diff computation at a time, on its
// thread.
#pragma once

#include <optional>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/version.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/tree/tree_diff.h"

namespace vorn {

class TreeCalculator {
public:
    explicit TreeCalculator(ContainerIdx idx) : idx_(idx) {}

    ContainerIdx idx() const { return idx_; }
    // Whether the pass records the ops it is fed, and in which mode.
    std::optional<DiffCalcMode> recording_mode() const {
        if (!recording_) return std::nullopt;
        return recording_->mode;
    }

    // Starts a pass: Linear and ImportGreaterUpdates record from an empty list, the other
    // modes compute from the history.
    void begin_pass(OpLog& oplog, const VersionVector& base, DiffCalcMode mode);
    // Records the op when the pass records; the op must be a tree op (a fatal error
    // otherwise).
    void visit_op(OpLog& oplog, const OpInChange& op, const VersionVector* vv_before);
    // `idx` is the calculator's own container, as the diff walk passes it to every kind.
    // A recording pass hands its list over, in feeding order for Linear and in (lamport, peer)
    // order of the items' op ids for ImportGreaterUpdates; the pass stays in its mode with an
    // empty list. Otherwise the diff from info.from_vv to info.to_vv through the history
    // (mode Checkout), with on_new_container called for the attribute map of every node that
    // comes into view.
    CalculatedDiff<TreeDelta> calculate_diff(ContainerIdx idx, OpLog& oplog,
                                             const DiffCalcVersionInfo& info,
                                             const OnNewContainer& on_new_container);
    // Back to computing from the history.
    void end_pass();

private:
    struct Recording {
        DiffCalcMode mode;
        std::vector<TreeDeltaItem> items;
    };

    ContainerIdx idx_;
    std::optional<Recording> recording_;
};

}  // namespace vorn
