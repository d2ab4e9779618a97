#include "vorn/doc/txn_rollback.h"

#include <vector>

#include "vorn/common/debug.h"
#include "vorn/diff_calc/diff_calculator.h"
#include "vorn/doc/document_record.h"

namespace vorn {

namespace {

// Made by one of the transaction's own ops, so unknown before it.
bool made_by(const Transaction& txn, const ContainerID& id) {
    return id.is_normal() && id.peer() == txn.peer() && id.counter() >= txn.start_counter() &&
           id.counter() < txn.next_counter();
}

}  // namespace

Result<void, VornError> roll_back_txn_ops(DocumentRecord& record, const Transaction& txn) {
    auto oplog = record.op_log->lock();
    auto state = record.state->lock();
    const SharedArena& arena = *record.arena;

    std::vector<ContainerIdx> created;
    HashSet<ContainerIdx> created_set;
    for (const Op& op : txn.local_ops()) {
        arena.for_each_op_child(op.content, [&](const ContainerID& child) {
            if (!made_by(txn, child)) return;
            const std::optional<ContainerIdx> idx = arena.id_to_idx(child);
            if (idx && created_set.insert(*idx).second) created.push_back(*idx);
        });
    }
    HashSet<ContainerIdx> rebuilt;
    for (const ContainerIdx idx : state->txn_changed_containers())
        if (!created_set.contains(idx)) rebuilt.insert(idx);

    // Built from the oldest version the op log can replay from: the empty one, or the root of
    // a trimmed history, whose states the state store keeps.
    VornDag& dag = oplog->dag();
    const Frontiers base = dag.is_shallow() ? dag.shallow_root_frontiers() : Frontiers();
    const std::optional<VersionVector> base_vv = dag.frontiers_to_vv(base);
    const std::optional<VersionVector> start_vv = dag.frontiers_to_vv(txn.frontiers());
    if (!base_vv || !start_vv) {
        return std::unexpected(VornError::NotFoundError{
            "Cannot find the transaction's start version " + debug(txn.frontiers())});
    }
    DiffCalculator calculator(DiffCalculator::RetainMode::Once);
    DiffCalcResult diff =
        calculator.calc_diff(*oplog, *base_vv, base, *start_vv, txn.frontiers(),
                             [&](ContainerIdx idx) { return rebuilt.contains(idx); });
    TRY(state->restore_before_txn(rebuilt, std::move(diff.diffs), created, txn.frontiers()));
    oplog->discard_local_ops();
    return {};
}

}  // namespace vorn
