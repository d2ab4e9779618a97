// The document's one export entry: an export blob of the document in the mode asked for. Any
// thread; the caller holds none of the document's locks.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/encoding/blob_header.h"
#include "vorn/encoding/export_mode.h"

namespace vorn {

// Commits the open transaction, writes the blob while holding the transaction slot, and opens
// the next automatic transaction whatever the result. The document's content is not changed.
// A snapshot at a version of a document whose history is trimmed is not written: it gives
// InternalError, as is an export on a thread that holds the transaction slot (a callback run
// inside a commit, import or checkout).
[[nodiscard]] Result<Bytes, VornEncodeError> export_(const VornDoc& doc, const ExportMode& mode);

// The blob export_(doc, ExportMode::updates(from)) gives, never held whole: its body goes to
// `body` a change block at a time, in order, and the header that stands before it comes back
// at the end. Commits and refuses as export_ does; `body` runs with the transaction slot and
// the op log's lock held, so it must not touch the document.
[[nodiscard]] Result<BlobHeader, VornEncodeError> export_updates_streamed(const VornDoc& doc,
                                                                          const VersionVector& from,
                                                                          const BytesSink& body);

}  // namespace vorn
