#include "vorn/diff_calc/container_calculator.h"

#include <type_traits>
#include <utility>

namespace vorn {

namespace {

ContainerCalculator::Kind kind_for(ContainerIdx idx) {
    switch (idx.get_type().kind()) {
        case ContainerType::Kind::Map:
            return MapCalculator(idx);
        case ContainerType::Kind::Tree:
            return TreeCalculator(idx);
        case ContainerType::Kind::Counter:
            return CounterCalculator(idx);
        default:
            return UnknownCalculator(idx);
    }
}

}  // namespace

ContainerCalculator::ContainerCalculator(ContainerIdx idx) : kind_(kind_for(idx)) {}

void ContainerCalculator::begin_pass(OpLog& oplog, const VersionVector& base, DiffCalcMode mode) {
    std::visit([&](auto& calc) { calc.begin_pass(oplog, base, mode); }, kind_);
}

void ContainerCalculator::visit_op(OpLog& oplog, const OpInChange& op,
                                   const VersionVector* vv_before) {
    std::visit([&](auto& calc) { calc.visit_op(oplog, op, vv_before); }, kind_);
}

CalculatedDiff<InnerDiff> ContainerCalculator::calculate_diff(
    ContainerIdx idx, OpLog& oplog, const DiffCalcVersionInfo& info,
    const OnNewContainer& on_new_container) {
    return std::visit(
        [&](auto& calc) -> CalculatedDiff<InnerDiff> {
            auto [diff, mode] = calc.calculate_diff(idx, oplog, info, on_new_container);
            if constexpr (std::is_same_v<decltype(diff), double>) {
                return {CounterDiff{diff}, mode};
            } else {
                return {InnerDiff(std::move(diff)), mode};
            }
        },
        kind_);
}

void ContainerCalculator::end_pass() {
    std::visit([](auto& calc) { calc.end_pass(); }, kind_);
}

}  // namespace vorn
