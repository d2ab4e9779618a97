// The snapshot writers of the export entry: the full snapshot (the whole history and the latest
// state) and the snapshot of the document as it was at a past version. Both leave the document
// where it was: a writer that moves the state moves it back, restores the detached flag and
// discards the events the moves recorded. Any thread; the caller holds the transaction slot,
// with no transaction open, and none of the document's other locks.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

// FrontiersNotFound (with the version's debug text) unless every ID of the version is an op
// the op log holds and the version does not lie before a shallow history's start. Takes the op
// log's lock.
[[nodiscard]] Result<void, VornEncodeError> check_frontiers_exportable(const VornDoc& doc,
                                                                       const Frontiers& version);

// A mode-3 blob of the op log and the state at the op log's latest version; a detached document
// is moved to the latest version for the state section and back. A document with a trimmed
// history is written as the shallow snapshot at its root. A state that holds a style's start
// without its end is left out, for the loader to compute from the history.
[[nodiscard]] Result<Bytes, VornEncodeError> export_fast_snapshot(const VornDoc& doc);

// A mode-3 blob of the changes up to `version` (cut where a change straddles it) and the state
// at it, left out as by export_fast_snapshot when it holds half a style. The state is checked out
// there and back; when the way back fails, the document stays detached, since its state no longer
// shows the version it showed.
[[nodiscard]] Result<Bytes, VornEncodeError> export_snapshot_at(const VornDoc& doc,
                                                                const Frontiers& version);

// Moves the state back to `before` after an export moved it and sets the detached flag to what
// the state now shows: `was_detached` when it is back at `before`, detached when it is not.
[[nodiscard]] Result<void, VornError> restore_after_export(const VornDoc& doc,
                                                           const Frontiers& before,
                                                           bool was_detached);

}  // namespace vorn
