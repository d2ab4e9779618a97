/*
 * Produces one tree container's diff in one of two ways, chosen when a pass begins. If the
 * optional recording is set, each visited op becomes a delta item and calculate_diff hands the
 * collected items over. If it is empty, visited ops are ignored and tree_checkout_diff replays the
 * history between the two versions. So begin_pass must come before the ops, and the ops before
 * calculate_diff.
 */
#include "vorn/diff_calc/tree_calculator.h"

#include <algorithm>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/diff_calc/tree_checkout_diff.h"

namespace vorn {

void TreeCalculator::begin_pass(OpLog&, const VersionVector&, DiffCalcMode mode) {
    recording_.reset();
    if (mode == DiffCalcMode::Linear || mode == DiffCalcMode::ImportGreaterUpdates) {
        recording_.emplace(Recording{mode, {}});
    }
}

void TreeCalculator::visit_op(OpLog&, const OpInChange& in, const VersionVector*) {
    if (!recording_) return;
    const TreeOpRef* content = in.op.content.get<TreeOpRef>();
    if (!content) fatal("a tree container's op is a tree op");
    const TreeOp& op = **content;
    // Lamport and counter shift together by the slice's start: an op at counter 10, lamport 20,
    // with start 2 gets counter 12, lamport 22.
    const IdFull id{in.peer, in.lamport + static_cast<Lamport>(in.start),
                    in.op.counter + static_cast<Counter>(in.start)};
    // Called only for Create and Move, so a Delete without a position is not fatal.
    const auto position = [&] {
        if (!op.position) fatal("a tree create or move op has a position");
        return *op.position;
    };
    const TreeParent parent = TreeParent::from_op_parent(op.parent);
    switch (op.kind) {
        case TreeOp::Kind::Create:
            recording_->items.push_back(
                {op.target, TreeDeltaAction::Create{parent, position()}, id});
            break;
        case TreeOp::Kind::Move:
            recording_->items.push_back({op.target, TreeDeltaAction::Move{parent, position()}, id});
            break;
        case TreeOp::Kind::Delete:
            recording_->items.push_back(
                {op.target, TreeDeltaAction::Delete{TreeParent::deleted(), std::nullopt}, id});
            break;
    }
}

CalculatedDiff<TreeDelta> TreeCalculator::calculate_diff(ContainerIdx, OpLog& oplog,
                                                         const DiffCalcVersionInfo& info,
                                                         const OnNewContainer& on_new_container) {
    if (recording_) {
        // The exchange empties the list but keeps the recording set, so a second call in the same
        // pass returns only items visited since.
        TreeDelta delta{std::exchange(recording_->items, {})};
        if (recording_->mode == DiffCalcMode::ImportGreaterUpdates) {
            std::stable_sort(delta.diff.begin(), delta.diff.end(),
                             [](const TreeDeltaItem& a, const TreeDeltaItem& b) {
                                 return a.last_effective_move_op_id.idlp() <
                                        b.last_effective_move_op_id.idlp();
                             });
        }
        return {std::move(delta), recording_->mode};
    }
    TreeDelta delta = tree_checkout_diff(oplog, idx_, info);
    for (const TreeDeltaItem& item : delta.diff) {
        // Moves and deletes are skipped: only a Create brings a node into view.
        if (item.action.get<TreeDeltaAction::Create>()) {
            on_new_container(ContainerID::normal(item.target.id(), ContainerType::Map));
        }
    }
    return {std::move(delta), DiffCalcMode::Checkout};
}

void TreeCalculator::end_pass() {
    recording_.reset();
}

}  // namespace vorn
