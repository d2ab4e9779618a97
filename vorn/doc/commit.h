// The document's commit of its open transaction and the automatic transaction around it:
// starting it, renewing it after a commit, and committing it. Any thread; each call takes the
// transaction slot itself, so the caller must not hold it.
#pragma once

#include <optional>
#include <string_view>

#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/doc/transaction.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {

struct CommitOutcome {
    // The settings an empty transaction hands on to the next one.
    std::optional<CommitOptions> carried;
    // The transaction slot, still held; absent only after a commit that renewed.
    std::optional<VornGuard<std::optional<Transaction>>> txn_lock;
};

// Whether the document takes edits: attached, or detached with detached editing on.
bool accepts_edits(const DocumentRecord& record);

// Commits the open transaction with the caller's options (present ones replace the
// transaction's) and runs its after-commit step with no lock held. With immediate_renew, opens
// the next automatic transaction when the document accepts edits.
CommitOutcome commit_internal(const VornDoc& doc, CommitOptions options, bool carry_settings);
// Commits and renews: what a caller's explicit commit does.
void commit_with(const VornDoc& doc, CommitOptions options);
// Commits the open transaction and opens the next automatic one when the document accepts
// edits; the settings an empty transaction carried come back.
std::optional<CommitOptions> commit_now(const VornDoc& doc);
// Commits, then opens the next automatic transaction with what an empty transaction carried
// (its origin, message and timestamp).
void commit_and_renew(const VornDoc& doc);

// Drops every op of the open transaction and puts the document back at the version the
// transaction began from, as if the ops had never been made: no events, no change, no counters
// used, and the containers they created exist no more. The automatic transaction stays open, a
// fresh one with the same origin, message and timestamp. Nothing to do without an open
// transaction or without ops in it. TransactionError on a thread that holds the slot; a state
// that cannot be rebuilt is returned with the transaction and its ops left as they were.
[[nodiscard]] Result<void, VornError> discard_open_txn(const VornDoc& doc);

// Mutes the open transaction (Transaction::mute) until its commit; nothing to do without one.
// TransactionError on a thread that holds the slot.
[[nodiscard]] Result<void, VornError> mute_open_txn(const VornDoc& doc);

// TransactionError when the calling thread holds the transaction slot already (a callback run
// inside a commit, import or checkout), where waiting for the slot would never end; `what`
// names the refused call.
[[nodiscard]] Result<void, VornError> refuse_slot_holder(const VornDoc& doc, std::string_view what);

// Turns automatic commit on and opens the automatic transaction when the slot is empty and the
// document accepts edits; a refused open is fatal.
void start_auto_commit_txn(const VornDoc& doc);
// Opens the next automatic transaction, with the carried options, when automatic commit is on,
// the document accepts edits and the slot is empty; a refused open is fatal.
void renew_auto_commit_txn(const VornDoc& doc, std::optional<CommitOptions> options);

}  // namespace vorn
