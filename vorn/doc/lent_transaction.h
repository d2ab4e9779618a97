// A transaction lent to the edits of the thread that holds the transaction slot: a change
// applied as ordinary edits then has no other thread's edit or commit between its computing and
// its last edit. Thread-local; one lent transaction per thread at a time.
#pragma once

#include <optional>

#include "vorn/doc/transaction.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {

// While alive, the edits this thread makes to `doc` go into `txn`, whose slot the thread holds,
// instead of waiting for the slot.
class LentTransaction {
public:
    LentTransaction(const VornDoc& doc, Transaction& txn);
    ~LentTransaction();
    LentTransaction(const LentTransaction&) = delete;
    LentTransaction& operator=(const LentTransaction&) = delete;
};

// The transaction lent to this thread's edits of `doc`, or null.
Transaction* lent_transaction(const DocumentRecord& doc);

// Opens the automatic transaction in `slot`, which the caller holds, as start_auto_commit_txn
// does: automatic commit on, a transaction when the slot is empty and the document accepts
// edits; a refused open is fatal.
void start_auto_commit_txn_in(const VornDoc& doc, std::optional<Transaction>& slot);

}  // namespace vorn
