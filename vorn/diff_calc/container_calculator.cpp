/*
 * Gives the calculators of the different container kinds one common interface. The container's
 * type picks the calculator at construction, and it is kept in a variant; most calls are forwarded
 * to it through with_calc, which hides that the text calculator sits behind a pointer. Calls that
 * only some calculators support do nothing for the rest, and the differing diff types are wrapped
 * into one InnerDiff on the way out.
 */
#include "vorn/diff_calc/container_calculator.h"

#include <type_traits>
#include <utility>

#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

ContainerCalculator::Kind kind_for(ContainerIdx idx) {
    switch (idx.get_type().kind()) {
        case ContainerType::Kind::Map:
            return MapCalculator(idx);
        case ContainerType::Kind::List:
            return ListCalculator(idx);
        case ContainerType::Kind::Text:
            return std::make_unique<RichtextCalculator>(idx);
        case ContainerType::Kind::MovableList:
            return MovableListCalculator(idx);
        case ContainerType::Kind::Tree:
            return TreeCalculator(idx);
        case ContainerType::Kind::Counter:
            return CounterCalculator(idx);
        // Leaves the switch for the return below it, which also catches a kind value outside the
        // listed ones.
        case ContainerType::Kind::Unknown:
            break;
    }
    return UnknownCalculator(idx);
}

// The calculator itself, through the text kind's box.
template <class F>
decltype(auto) with_calc(ContainerCalculator::Kind& kind, F&& f) {
    // std::visit needs the same return type from every alternative, so a callback whose result
    // differs by calculator has to name a common type, as calculate_diff does.
    return std::visit(
        [&](auto& calc) -> decltype(auto) {
            if constexpr (std::is_same_v<std::decay_t<decltype(calc)>,
                                         std::unique_ptr<RichtextCalculator>>) {
                return f(*calc);
            } else {
                return f(calc);
            }
        },
        kind);
}

}  // namespace

ContainerCalculator::ContainerCalculator(ContainerIdx idx) : kind_(kind_for(idx)) {}

void ContainerCalculator::begin_pass(OpLog& oplog, const VersionVector& base, DiffCalcMode mode) {
    with_calc(kind_, [&](auto& calc) { calc.begin_pass(oplog, base, mode); });
}

void ContainerCalculator::set_op_not_after_from(bool held_by_source) {
    with_calc(kind_, [&](auto& calc) {
        // Tested separately for each calculator type, and one without this method skips the call.
        // A calculator whose parameters stop matching is skipped in the same way, with no compile
        // error, so change signatures on both sides together.
        if constexpr (requires { calc.set_op_not_after_from(held_by_source); })
            calc.set_op_not_after_from(held_by_source);
    });
}

void ContainerCalculator::set_vv_changes(std::optional<std::span<const PeerID>> changes) {
    with_calc(kind_, [&](auto& calc) {
        if constexpr (requires { calc.set_vv_changes(changes); }) calc.set_vv_changes(changes);
    });
}

void ContainerCalculator::visit_op(OpLog& oplog, const OpInChange& op,
                                   const VersionVector* vv_before) {
    with_calc(kind_, [&](auto& calc) { calc.visit_op(oplog, op, vv_before); });
}

CalculatedDiff<InnerDiff> ContainerCalculator::calculate_diff(
    ContainerIdx idx, OpLog& oplog, const DiffCalcVersionInfo& info,
    const OnNewContainer& on_new_container) {
    return with_calc(kind_, [&](auto& calc) -> CalculatedDiff<InnerDiff> {
        auto [diff, mode] = calc.calculate_diff(idx, oplog, info, on_new_container);
        // The counter's calculator returns a bare sum, which has to be wrapped in CounterDiff
        // first; the other results convert to InnerDiff directly. The mode passes through
        // unchanged.
        if constexpr (std::is_same_v<decltype(diff), ExactSum>) {
            return {CounterDiff{std::move(diff)}, mode};
        } else {
            return {InnerDiff(std::move(diff)), mode};
        }
    });
}

bool ContainerCalculator::diff_checks_more(const OpLog& oplog,
                                           const DiffCalcVersionInfo& info) const {
    // For kinds other than text the pointer is null and the answer is false.
    const auto* text = std::get_if<std::unique_ptr<RichtextCalculator>>(&kind_);
    return text && (*text)->needs_rebuild(oplog, info);
}

void ContainerCalculator::end_pass() {
    with_calc(kind_, [](auto& calc) { calc.end_pass(); });
}

bool ContainerCalculator::saw_damaged_op() const {
    // Visits directly because with_calc takes a non-const variant and this method is const. The
    // last lambda answers false for the kinds not named above it; a named type prefers its own
    // lambda, since an exact non-template match wins over a generic one.
    return std::visit(
        Overloaded{
            [](const std::unique_ptr<RichtextCalculator>& text) { return text->saw_damaged_op(); },
            [](const ListCalculator& list) { return list.saw_damaged_op(); },
            [](const MovableListCalculator& list) { return list.saw_damaged_op(); },
            [](const auto&) { return false; },
        },
        kind_);
}

}  // namespace vorn
