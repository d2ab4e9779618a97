// The document's one export entry: an export blob of the document in the mode asked for. Any
// thread; the caller holds none of the document's locks.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/encoding/export_mode.h"

namespace vorn {

// Commits the open transaction, writes the blob while holding the transaction slot, and opens
// the next automatic transaction whatever the result. The document's content is not changed.
// A snapshot at a version of a document whose history is trimmed is not written: it gives
// InternalError, as is an export on a thread that holds the transaction slot (a callback run
// inside a commit, import or checkout).
[[nodiscard]] Result<Bytes, VornEncodeError> export_(const VornDoc& doc, const ExportMode& mode);

}  // namespace vorn
