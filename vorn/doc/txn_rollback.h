// Taking back the ops of a document's open transaction: the state and the op log return to the
// version the transaction began from. Runs on the thread that holds the transaction slot; takes
// the op log and state locks itself.
#pragma once

#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/doc/transaction.h"

namespace vorn {

struct DocumentRecord;

// Puts the state and the op log where they stood before the transaction's first op: every
// container an op touched is rebuilt from the op log at the transaction's start version, the
// containers the ops created lose their states, and the op log forgets the pending ops and
// their counters. Records no event. A rebuild that fails (NotFoundError for a start version
// the op log cannot convert, or the state's error) changes nothing. The transaction itself is
// left for the caller to abandon.
[[nodiscard]] Result<void, VornError> roll_back_txn_ops(DocumentRecord& record,
                                                        const Transaction& txn);

}  // namespace vorn
