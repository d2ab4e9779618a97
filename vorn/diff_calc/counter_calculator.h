// CounterCalculator: the diff calculator of one counter container. It notes the increment of
// every op it is fed, under the op's id, and answers a diff as the amount to add to the value
// at one version to reach the value at another. Keeps what it noted from one computation to
// the next; belongs to one computation at a time, on its thread.
#pragma once

#include <map>

#include "vorn/common/container_idx.h"
#include "vorn/common/exact_sum.h"
#include "vorn/common/ids.h"
#include "vorn/common/version.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

class CounterCalculator {
public:
    explicit CounterCalculator(ContainerIdx idx) : idx_(idx) {}

    ContainerIdx idx() const { return idx_; }
    // Every increment noted so far, by op id.
    const std::map<ID, double>& increments() const { return increments_; }

    // A pass needs no preparation and leaves nothing to tidy: the notes stay.
    void begin_pass(OpLog&, const VersionVector&, DiffCalcMode) {}
    void end_pass() {}

    // Notes the op's increment, replacing one noted under the same id; the op must be a
    // counter increment (a fatal error otherwise).
    void visit_op(OpLog& oplog, const OpInChange& op, const VersionVector* vv_before);
    // The increments of the noted ops that info.to_vv holds and info.from_vv lacks, less those
    // that info.from_vv holds and info.to_vv lacks, summed exactly. Ops never fed do not count.
    // Mode Linear; the notes are left as they are.
    CalculatedDiff<ExactSum> calculate_diff(ContainerIdx idx, OpLog& oplog,
                                            const DiffCalcVersionInfo& info,
                                            const OnNewContainer& on_new_container) const;

private:
    std::map<ID, double> increments_;
    ContainerIdx idx_;
};

}  // namespace vorn
