// How a handler's edit reaches the document's open transaction: the handlers' own, not part
// of their interface.
#pragma once

#include <utility>

#include "vorn/common/errors.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/lent_transaction.h"
#include "vorn/doc/transaction.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {

// Runs `edit` with the document's open transaction, opening the automatic one when none is
// open; AutoCommitNotStarted when the document is detached without detached editing.
// TransactionError on a thread that holds the transaction slot already (a callback run inside
// a commit, import or checkout), which waiting for the slot would never end, unless the thread
// lent its transaction to its own edits.
template <class F>
auto with_txn(const VornDoc& doc, F&& edit) -> decltype(edit(std::declval<Transaction&>())) {
    if (doc->txn->held_by_this_thread()) {
        if (Transaction* lent = lent_transaction(*doc)) return edit(*lent);
    }
    TRY(refuse_slot_holder(doc, "edit"));
    while (true) {
        auto slot = doc->txn->lock();
        if (*slot) return edit(**slot);
        if (doc->detached.load() && !doc->config.detached_editing->load())
            return std::unexpected(VornError::AutoCommitNotStarted{});
        slot.release();
        start_auto_commit_txn(doc);
    }
}

}  // namespace vorn
