/*
 * Ends a document's open transaction, by commit or by rollback, and decides whether the next one
 * opens. The committing calls go through commit_internal, which works on the transaction lying in
 * the record's slot and hands the slot back locked unless it renewed. The slot is held while the
 * transaction changes and released before subscribers are told, so its content is looked at afresh
 * each time it is taken again. Whether a new transaction may open is asked of accepts_edits while
 * the slot is held.
 */
#include "vorn/doc/commit.h"

#include <utility>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/txn_rollback.h"

namespace vorn {

bool accepts_edits(const DocumentRecord& record) {
    return !record.detached.load() || record.config.detached_editing->load();
}

namespace {

// Both callers ask accepts_edits under the slot first, so a refusal here has another cause than a
// detached document and ends in a fatal error that begins with `what`.
Transaction open_or_die(const VornDoc& doc, std::string_view what) {
    Result<Transaction, VornError> txn = doc.txn_with_origin("");
    if (!txn) fatal(std::string(what) + ": " + debug(txn.error()));
    return std::move(*txn);
}

}  // namespace

CommitOutcome commit_internal(const VornDoc& doc, CommitOptions options, bool carry_settings) {
    DocumentRecord& record = *doc;
    // With automatic commit off nothing is committed, yet the slot still comes back locked, even
    // when a renewal was asked for.
    if (!record.auto_commit.load()) return CommitOutcome{std::nullopt, record.txn->lock()};
    auto slot = record.txn->lock();
    // Each pass commits one transaction, and the same options are applied to each.
    while (true) {
        if (!*slot) return CommitOutcome{std::nullopt, std::move(slot)};
        // The flag is cleared while the slot is still held, so a commit that runs during the
        // notice does not announce the peer a second time.
        if ((*slot)->is_peer_first_appearance()) {
            (*slot)->clear_peer_first_appearance();
            // Released so that a subscriber may still add to the transaction being committed.
            slot.release();
            PeerID peer = 0;
            {
                // The block ends the state lock before the emit, so subscribers run without it.
                auto state = record.state->lock();
                peer = record.peer->load();
            }
            record.first_commit_of_peer->emit(SingleKey{}, peer);
            slot = record.txn->lock();
            // The slot was free during the notice, so the transaction may be gone by now.
            if (!*slot) return CommitOutcome{std::nullopt, std::move(slot)};
        }
        // Committed where it lies: a renewal opens the same object again.
        Transaction& txn = **slot;
        // Read before the commit: after a renewal the same object holds the counters of the next
        // transaction.
        const IdSpan span{txn.peer(), CounterSpan{txn.start_counter(), txn.next_counter()}};
        // The usual options, an automatic commit's, hold nothing to override.
        if (options.origin || options.timestamp || options.commit_msg) txn.override_with(options);
        const bool renew = options.immediate_renew;
        // Taken while the slot is held: the next holder finds no events of this commit. The
        // renewal happens under the commit's locks.
        std::vector<StateEvent> events;
        Result<std::optional<CommitOptions>, VornError> committed =
            txn.commit_taking_events(doc.record(), events, renew);
        if (!committed) fatal(debug(committed.error()));
        std::optional<CommitOptions> carried = std::move(*committed);
        // An origin given by the caller belongs to this commit alone and is not handed on. Without
        // carry_settings the message and timestamp go too.
        if (carried) {
            if (options.origin) carried->origin.reset();
            if (!carry_settings) carried.reset();
        }
        // A transaction the commit left unfinished stays in the slot and only takes its settings
        // back; reopening is for a finished one.
        if (!txn.finished()) {
            if (carried) txn.set_options(*carried);
        } else if (renew && accepts_edits(record)) {
            if (Result<void, VornError> reopened = doc.reopen_txn(txn, ""); !reopened)
                fatal("auto-commit should be able to renew a transaction: " +
                      debug(reopened.error()));
            if (carried) txn.set_options(*carried);
        } else {
            // The slot must be empty before it is released, so that the check after the notice
            // finds only a transaction opened since.
            slot->reset();
        }
        // The after-commit step may take the slot itself, which would not work while this thread
        // held it.
        slot.release();
        notify_commit(record, std::move(events), span);
        // A renewing call stops after one commit. Otherwise the loop runs until the slot is found
        // empty: if the after-commit step opens one more transaction, two passes are made.
        if (renew) return CommitOutcome{std::move(carried), std::nullopt};
        slot = record.txn->lock();
        if (!*slot) return CommitOutcome{std::move(carried), std::move(slot)};
        // The after-commit step opened a transaction: it is committed too.
    }
}

void commit_with(const VornDoc& doc, CommitOptions options) {
    options.immediate_renew = true;
    CommitOutcome outcome = commit_internal(doc, std::move(options), false);
    // A lock is present when automatic commit is off or no transaction was open.
    if (outcome.txn_lock) outcome.txn_lock->release();
}

Result<void, VornError> discard_open_txn(const VornDoc& doc) {
    TRY(refuse_slot_holder(doc, "discard the transaction"));
    DocumentRecord& record = *doc;
    auto slot = record.txn->lock();
    if (!*slot || (*slot)->local_ops().empty()) return {};
    Transaction& txn = **slot;
    TRY(roll_back_txn_ops(record, txn));
    CommitOptions kept;
    // The settings are copied out before the abandon, since the same object becomes the fresh
    // transaction. An empty origin or a missing message stays unset.
    if (!txn.origin().empty()) kept.origin = txn.origin();
    if (txn.commit_msg()) kept.commit_msg = txn.commit_msg();
    kept.timestamp = txn.timestamp();
    txn.abandon();
    // As a commit renews: a document that stopped taking edits meanwhile keeps no transaction.
    if (!accepts_edits(record)) {
        slot->reset();
        return {};
    }
    if (Result<void, VornError> reopened = doc.reopen_txn(txn, ""); !reopened)
        fatal("a discarded transaction should open again where it began: " +
              debug(reopened.error()));
    txn.set_options(kept);
    return {};
}

Result<void, VornError> mute_open_txn(const VornDoc& doc) {
    TRY(refuse_slot_holder(doc, "mute the transaction"));
    auto slot = doc->txn->lock();
    if (*slot) (*slot)->mute(*doc);
    return {};
}

Result<void, VornError> refuse_slot_holder(const VornDoc& doc, std::string_view what) {
    // A slot held by another thread is no reason to refuse: the caller then simply waits for it.
    if (!doc->txn->held_by_this_thread()) return {};
    return std::unexpected(VornError::TransactionError{
        "cannot " + std::string(what) + " while this thread holds the transaction mutex"});
}

void start_auto_commit_txn(const VornDoc& doc) {
    DocumentRecord& record = *doc;
    // Stays on even when no transaction opens below, so a later renewal can open one.
    record.auto_commit.store(true);
    auto slot = record.txn->lock();
    if (*slot || !accepts_edits(record)) return;
    // Opened with the slot held, so no other thread can fill it between the check and this line.
    slot->emplace(open_or_die(doc, "auto-commit should be able to create a transaction"));
}

void renew_auto_commit_txn(const VornDoc& doc, std::optional<CommitOptions> options) {
    DocumentRecord& record = *doc;
    if (!record.auto_commit.load()) return;
    // Asked only under the slot: a checkout on another thread may detach the document until then.
    auto slot = record.txn->lock();
    if (*slot || !accepts_edits(record)) return;
    Transaction txn = open_or_die(doc, "auto-commit should be able to renew a transaction");
    if (options) txn.set_options(*options);
    slot->emplace(std::move(txn));
}

std::optional<CommitOptions> commit_now(const VornDoc& doc) {
    CommitOptions options;
    options.immediate_renew = true;
    CommitOutcome outcome = commit_internal(doc, std::move(options), false);
    if (outcome.txn_lock) outcome.txn_lock->release();
    return std::move(outcome.carried);
}

void commit_and_renew(const VornDoc& doc) {
    CommitOutcome outcome = commit_internal(doc, CommitOptions{}, true);
    if (!outcome.txn_lock) fatal("the commit should hand back the transaction lock");
    // Released first because the renewal takes the slot itself. If another thread fills it in
    // between, that transaction stays and the carried settings are dropped.
    outcome.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(outcome.carried));
}

}  // namespace vorn
