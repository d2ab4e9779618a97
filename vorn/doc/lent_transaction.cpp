/*
 * Keeps one thread-local pair of document and transaction, set and cleared by the guard's
 * lifetime, which edits look up by document record. Both pointers are borrowed, so the guard must
 * not outlive either.
 */
#include "vorn/doc/lent_transaction.h"

#include <string>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/document_record.h"

namespace vorn {

namespace {

struct Lent {
    const DocumentRecord* doc = nullptr;
    Transaction* txn = nullptr;
};

thread_local Lent lent_to_this_thread;

}  // namespace

LentTransaction::LentTransaction(const VornDoc& doc, Transaction& txn) {
    if (lent_to_this_thread.doc) fatal("a thread lends one transaction at a time");
    lent_to_this_thread = Lent{doc.record().get(), &txn};
}

LentTransaction::~LentTransaction() {
    lent_to_this_thread = Lent{};
}

Transaction* lent_transaction(const DocumentRecord& doc) {
    // Matched by record address, so edits to a second document on this thread get null.
    return lent_to_this_thread.doc == &doc ? lent_to_this_thread.txn : nullptr;
}

void start_auto_commit_txn_in(const VornDoc& doc, std::optional<Transaction>& slot) {
    DocumentRecord& record = *doc;
    // Set before the early return, so automatic commit is on even when no transaction is opened.
    record.auto_commit.store(true);
    if (slot || !accepts_edits(record)) return;
    Result<Transaction, VornError> opened = doc.txn_with_origin("");
    if (!opened)
        fatal("auto-commit should be able to create a transaction: " + debug(opened.error()));
    slot.emplace(std::move(*opened));
}

}  // namespace vorn
