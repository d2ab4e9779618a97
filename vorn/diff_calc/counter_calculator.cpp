/*
 * Turns counter increments into a diff between two versions: visits fill a map ordered by op id,
 * which the diff then reads only over the id spans where the versions differ, so ops must be fed
 * first.
 */
#include "vorn/diff_calc/counter_calculator.h"

#include <vector>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

// Adds sign times each noted increment of the spans' ops.
void add_spans(const std::map<ID, double>& increments, const std::vector<IdSpan>& spans, int sign,
               ExactSum& total) {
    for (const IdSpan& span : spans) {
        // Relies on ids sorting by peer, then counter. For the span [3, 7) with 2, 4 and 7 noted,
        // only 4 counts; counters without a note are passed over.
        for (auto it = increments.lower_bound(ID{span.peer, span.counter.start});
             it != increments.end() && it->first.peer == span.peer &&
             it->first.counter < span.counter.end;
             ++it) {
            if (sign > 0)
                total.add(it->second);
            else
                total.subtract(it->second);
        }
    }
}

}  // namespace

void CounterCalculator::visit_op(OpLog&, const OpInChange& in, const VersionVector*) {
    const FutureContent* future = in.op.content.get<FutureContent>();
    const FutureContent::Counter* increment =
        future ? future->get<FutureContent::Counter>() : nullptr;
    if (!increment) fatal("a counter container's op is a counter increment");
    // Overwriting keeps an op that a later pass feeds again from counting twice.
    increments_.insert_or_assign(ID{in.peer, in.op.counter + static_cast<Counter>(in.start)},
                                 increment->value);
}

CalculatedDiff<ExactSum> CounterCalculator::calculate_diff(ContainerIdx, OpLog&,
                                                           const DiffCalcVersionInfo& info,
                                                           const OnNewContainer&) const {
    ExactSum total;
    // If only the source holds +5 and only the target +2, the total goes to -5 here, then to -3.
    add_spans(increments_, info.from_vv.spans_beyond(info.to_vv), -1, total);
    add_spans(increments_, info.to_vv.spans_beyond(info.from_vv), 1, total);
    return {total, DiffCalcMode::Linear};
}

}  // namespace vorn
