#include "vorn/doc/checkout.h"

#include <optional>
#include <utility>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/doc/after_commit.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/document_record.h"
#include "vorn/encoding/half_style.h"

namespace vorn {

namespace {

bool detached_editing(const VornDoc& doc) {
    return doc->config.detached_editing->load();
}

// The usual start of an operation that must act before the next edit: the open transaction
// committed and the slot kept.
CommitOutcome commit_and_hold(const VornDoc& doc) {
    CommitOutcome outcome = commit_internal(doc, CommitOptions{}, true);
    if (!outcome.txn_lock) fatal("the commit should hand back the transaction lock");
    return outcome;
}

// A counter below zero or not below the op log's names no op.
std::optional<ID> first_unknown_head(const VersionVector& vv, const Frontiers& frontiers) {
    std::optional<ID> unknown;
    frontiers.for_each([&](ID id) {
        if (unknown) return;
        const std::optional<Counter> end = vv.get(id.peer);
        if (id.counter < 0 || !end || *end <= id.counter) unknown = id;
    });
    return unknown;
}

// A document that leaves its latest version keeps that version's state: a snapshot stores
// the latest state whatever the document shows, and starts from the kept one instead of
// moving the shown state there and back. A trimmed history's snapshot is written from its
// root, and a stored text state holds no style's start without its end: neither keeps one.
void keep_latest_state(DocumentRecord& record, const Frontiers& target) {
    auto oplog = record.op_log->lock();
    auto state = record.state->lock();
    const Frontiers& latest = oplog->frontiers();
    if (state->frontiers() != latest || target == latest || state->is_in_txn() ||
        oplog->dag().is_shallow() || ends_inside_a_style(*oplog, oplog->vv()))
        return;
    state->keep_entries(DocState::EntriesAt{state->encoded_entries(), latest});
}

Result<void, VornError> checkout_only(const VornDoc& doc, const Frontiers& target, bool shrink,
                                      std::string_view origin, EventTrigger trigger,
                                      const ContainerFilter& only) {
    DocumentRecord& record = *doc;
    if (!record.txn->held_by_this_thread()) {
        return std::unexpected(
            VornError::TransactionError{"checkout requires the transaction mutex to be held"});
    }
    const Frontiers from = record.state->lock()->frontiers();
    if (from == target) {
        const Frontiers latest = record.op_log->lock()->frontiers();
        record.detached.store(target != latest);
        return {};
    }

    auto oplog = record.op_log->lock();
    VornDag& dag = oplog->dag();
    if (dag.is_before_shallow_root(target))
        return std::unexpected(VornError::SwitchToVersionBeforeShallowRoot{});
    Frontiers to = target;
    if (shrink) {
        Result<Frontiers, ID> shrunk = dag.shrink_frontiers(target);
        if (!shrunk) return std::unexpected(VornError::FrontiersNotFound{shrunk.error()});
        to = std::move(*shrunk);
    }
    if (from == to) return {};

    auto state = record.state->lock();
    auto calculator = record.diff_calculator->lock();
    if (const std::optional<ID> unknown = first_unknown_head(oplog->vv(), to))
        return std::unexpected(VornError::FrontiersNotFound{*unknown});
    const std::optional<VersionVector> from_vv = dag.frontiers_to_vv(from);
    if (!from_vv) {
        return std::unexpected(
            VornError::NotFoundError{"Cannot find the current state version " + debug(from)});
    }
    const std::optional<VersionVector> to_vv = dag.frontiers_to_vv(to);
    if (!to_vv) {
        return std::unexpected(
            VornError::NotFoundError{"Cannot find the specified version " + debug(to)});
    }

    // The state shows `from`: a move into its past reads most texts off it.
    const SourceTextReader source_texts = [&state](ContainerIdx idx, const TextElemVisitor& visit) {
        return state->visit_text_elems(idx, visit);
    };
    DiffCalcResult diff =
        calculator->calc_diff(*oplog, *from_vv, from, *to_vv, to, only, nullptr, source_texts);
    DiffBatch batch{
        .origin = InternalString(origin),
        .new_version = to,
        .container_diffs = std::move(diff.diffs),
        .trigger = trigger,
    };
    TRY(state->apply_diff(std::move(batch), diff.mode));
    // Set only once the state has moved: a refused batch leaves the document in its mode.
    record.detached.store(true);
    return {};
}

}  // namespace

Result<void, VornError> checkout(const VornDoc& doc, const Frontiers& target, bool shrink,
                                 std::string_view origin, EventTrigger trigger) {
    return checkout_only(doc, target, shrink, origin, trigger, nullptr);
}

Result<void, VornError> checkout_containers(const VornDoc& doc, const Frontiers& target,
                                            const std::function<bool(ContainerIdx)>& only) {
    return checkout_only(doc, target, false, kCheckoutOrigin, EventTrigger::Checkout, only);
}

Result<void, VornError> checkout_without_emitting(const VornDoc& doc, const Frontiers& target,
                                                  bool to_shrink_frontiers) {
    return checkout(doc, target, to_shrink_frontiers, kCheckoutOrigin, EventTrigger::Checkout);
}

Result<void, VornError> checkout_to_latest_locked(const VornDoc& doc, std::string_view origin,
                                                  EventTrigger trigger) {
    const Frontiers latest = doc->op_log->lock()->frontiers();
    TRY(checkout(doc, latest, false, origin, trigger));
    emit_checkout_events(doc);
    if (detached_editing(doc)) doc.renew_peer_id();
    doc->detached.store(false);
    return {};
}

void emit_checkout_events(const VornDoc& doc) {
    notify_after_commit(*doc->observer, *doc->state);
}

Result<void, VornError> checkout_and_emit(const VornDoc& doc, const Frontiers& target) {
    TRY(refuse_slot_holder(doc, "check out"));
    CommitOutcome outcome = commit_and_hold(doc);
    keep_latest_state(*doc, target);
    Result<void, VornError> result = checkout_without_emitting(doc, target, true);
    if (result) emit_checkout_events(doc);
    // Renewed before the slot goes: a transaction another thread opens then must not continue
    // the old peer from a version without its latest op.
    if (result && detached_editing(doc)) doc.renew_peer_id();
    outcome.txn_lock->release();
    // Left detached without detached editing the document is read-only: the renewal, which
    // asks under the slot, opens nothing then.
    renew_auto_commit_txn(doc, std::move(outcome.carried));
    return result;
}

Result<void, VornError> checkout_container_and_emit(const VornDoc& doc, const Frontiers& target,
                                                    const ContainerID& container) {
    TRY(refuse_slot_holder(doc, "check out"));
    const std::optional<ContainerIdx> idx = doc->arena->id_to_idx(container);
    if (!idx) return {};
    CommitOutcome outcome = commit_and_hold(doc);
    Result<void, VornError> result =
        checkout_containers(doc, target, [&](ContainerIdx each) { return each == *idx; });
    if (result) emit_checkout_events(doc);
    if (result && detached_editing(doc)) doc.renew_peer_id();
    outcome.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(outcome.carried));
    return result;
}

void checkout_to_latest(const VornDoc& doc) {
    CommitOutcome outcome = commit_and_hold(doc);
    if (doc.is_detached()) {
        if (!checkout_to_latest_locked(doc, kCheckoutOrigin, EventTrigger::Checkout))
            fatal("checkout to oplog frontiers should succeed");
        emit_checkout_events(doc);
    }
    outcome.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(outcome.carried));
}

void detach(const VornDoc& doc) {
    CommitOutcome outcome = commit_and_hold(doc);
    doc->detached.store(true);
    outcome.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(outcome.carried));
}

void set_detached_editing(const VornDoc& doc, bool enable) {
    {
        // Stored under the slot, where every opening of a transaction reads it.
        auto slot = doc->txn->lock();
        if (!enable || !doc.is_detached()) {
            doc->config.detached_editing->store(enable);
            return;
        }
    }
    CommitOutcome outcome = commit_and_hold(doc);
    doc->config.detached_editing->store(true);
    // Before the slot goes: the state may not hold the old peer's latest op.
    if (doc.is_detached()) doc.renew_peer_id();
    outcome.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(outcome.carried));
}

}  // namespace vorn
