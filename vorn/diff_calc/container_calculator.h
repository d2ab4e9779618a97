// ContainerCalculator: the diff calculator of one container, of the kind its ContainerIdx
// names, with the four steps of a pass dispatched to that kind. Belongs to one diff
// computation at a time, on its thread.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

#include "vorn/common/container_idx.h"
#include "vorn/common/version.h"
#include "vorn/diff_calc/counter_calculator.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/diff_calc/list_calculator.h"
#include "vorn/diff_calc/map_calculator.h"
#include "vorn/diff_calc/movable_list_calculator.h"
#include "vorn/diff_calc/richtext_calculator.h"
#include "vorn/diff_calc/tree_calculator.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/diff.h"

namespace vorn {

// A container of a kind this build does not know: its ops are ignored and it never changes.
class UnknownCalculator {
public:
    explicit UnknownCalculator(ContainerIdx idx) : idx_(idx) {}

    ContainerIdx idx() const { return idx_; }

    void begin_pass(OpLog&, const VersionVector&, DiffCalcMode) {}
    void visit_op(OpLog&, const OpInChange&, const VersionVector*) {}
    CalculatedDiff<UnknownDiff> calculate_diff(ContainerIdx, OpLog&, const DiffCalcVersionInfo&,
                                               const OnNewContainer&) const {
        return {UnknownDiff{}, DiffCalcMode::Checkout};
    }
    void end_pass() {}

private:
    ContainerIdx idx_;
};

class ContainerCalculator {
public:
    // The text kind is boxed: its state dwarfs the others.
    using Kind =
        std::variant<MapCalculator, ListCalculator, std::unique_ptr<RichtextCalculator>,
                     TreeCalculator, MovableListCalculator, CounterCalculator, UnknownCalculator>;

    // The kind of the index's container type; a type without a calculator of its own gets
    // the unknown kind.
    explicit ContainerCalculator(ContainerIdx idx);

    Kind& kind() { return kind_; }
    const Kind& kind() const { return kind_; }
    template <class T>
    T* get() {
        if constexpr (std::is_same_v<T, RichtextCalculator>) {
            auto* boxed = std::get_if<std::unique_ptr<RichtextCalculator>>(&kind_);
            return boxed ? boxed->get() : nullptr;
        } else {
            return std::get_if<T>(&kind_);
        }
    }

    // Prepares a pass from `base`, the version the ops are replayed from, in `mode`.
    void begin_pass(OpLog& oplog, const VersionVector& base, DiffCalcMode mode);
    // Notes that an op was fed whose causal version does not include the source version, and
    // whether the source holds it; only the sequence kinds keep this.
    void set_op_not_after_from(bool held_by_source);
    // Before a visit_op with a version: the peers at which that version may differ from the one
    // given with this container's previous op of the pass, none when unknown. The span lasts
    // until that visit_op; only the text kind uses it.
    void set_vv_changes(std::optional<std::span<const PeerID>> changes);
    // Feeds one op of the container; `vv_before`, when given, is the version just before it.
    void visit_op(OpLog& oplog, const OpInChange& op, const VersionVector* vv_before);
    // The container's diff from info.from_vv to info.to_vv and the mode it was obtained in.
    CalculatedDiff<InnerDiff> calculate_diff(ContainerIdx idx, OpLog& oplog,
                                             const DiffCalcVersionInfo& info,
                                             const OnNewContainer& on_new_container);
    // Whether calculate_diff could find a damaged op that the visits did not; only the text
    // kind can.
    bool diff_checks_more(const OpLog& oplog, const DiffCalcVersionInfo& info) const;
    // Tidies up after calculate_diff.
    void end_pass();
    // Whether an op was fed that only a damaged change carries; only the text and list kinds
    // tell.
    bool saw_damaged_op() const;

private:
    Kind kind_;
};

}  // namespace vorn
