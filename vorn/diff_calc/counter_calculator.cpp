#include "vorn/diff_calc/counter_calculator.h"

#include <algorithm>
#include <vector>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

// Adds sign times each noted increment of the spans' ops, by ascending peer and counter: a
// version vector lists its peers in no order that replicas share, and the rounding of the sum
// depends on the order.
void add_spans(const std::map<ID, double>& increments, std::vector<IdSpan> spans, double sign,
               double& total) {
    std::ranges::sort(spans, {}, &IdSpan::peer);
    for (const IdSpan& span : spans) {
        for (auto it = increments.lower_bound(ID{span.peer, span.counter.start});
             it != increments.end() && it->first.peer == span.peer &&
             it->first.counter < span.counter.end;
             ++it) {
            total += sign * it->second;
        }
    }
}

}  // namespace

void CounterCalculator::visit_op(OpLog&, const OpInChange& in, const VersionVector*) {
    const FutureContent* future = in.op.content.get<FutureContent>();
    const FutureContent::Counter* increment =
        future ? future->get<FutureContent::Counter>() : nullptr;
    if (!increment) fatal("a counter container's op is a counter increment");
    increments_.insert_or_assign(ID{in.peer, in.op.counter + static_cast<Counter>(in.start)},
                                 increment->value);
}

CalculatedDiff<double> CounterCalculator::calculate_diff(ContainerIdx, OpLog&,
                                                         const DiffCalcVersionInfo& info,
                                                         const OnNewContainer&) const {
    double total = 0.0;
    add_spans(increments_, info.from_vv.spans_beyond(info.to_vv), -1.0, total);
    add_spans(increments_, info.to_vv.spans_beyond(info.from_vv), 1.0, total);
    return {total, DiffCalcMode::Linear};
}

}  // namespace vorn
