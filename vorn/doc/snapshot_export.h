// The snapshot writers of the export entry: the full snapshot (the whole history and the latest
// state) and the snapshot of the document as it was at a past version. Both leave the document
// as it was: a writer that needs another version checks out a copy of the state and puts the
// shown one back. Any thread; the caller holds the transaction slot,
// with no transaction open, and none of the document's other locks.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/doc/doc_state.h"

namespace vorn {

// FrontiersNotFound (with the version's debug text) unless every ID of the version is an op
// the op log holds and the version does not lie before a shallow history's start. Takes the op
// log's lock.
[[nodiscard]] Result<void, VornEncodeError> check_frontiers_exportable(const VornDoc& doc,
                                                                       const Frontiers& version);

// A mode-3 blob of the op log and the state at the op log's latest version; a detached document
// moves a copy of its state to the latest version for the state section. A document with a trimmed
// history is written as the shallow snapshot at its root. A state that holds a style's start
// without its end is left out, for the loader to compute from the history.
[[nodiscard]] Result<Bytes, VornEncodeError> export_fast_snapshot(const VornDoc& doc);

// A mode-3 blob of the changes up to `version` (cut where a change straddles it) and the state
// at it, left out as by export_fast_snapshot when it holds half a style. A copy of the state is
// checked out there.
[[nodiscard]] Result<Bytes, VornEncodeError> export_snapshot_at(const VornDoc& doc,
                                                                const Frontiers& version);

// The state a document shows and its detached flag, kept while an export checks out a copy.
struct ShownState {
    DocState::KeptStore kept;
    bool was_detached = false;
};
// Sets the shown state aside (see DocState::set_store_aside); takes the state's lock.
[[nodiscard]] Result<ShownState, VornError> set_shown_state_aside(const VornDoc& doc);
// Checks the copy of the state out to `version`. A loaded state need not be what its history
// computes, and the history's way from it may not fit it: a history that starts empty then
// computes the version forwards from the empty state.
[[nodiscard]] Result<void, VornError> check_out_copy(const VornDoc& doc, const Frontiers& version,
                                                     bool shrink);
// Puts the kept state back in place, with its version and detached flag, and discards the events
// the export's checkouts recorded. Takes the state's lock.
void put_shown_state_back(const VornDoc& doc, ShownState shown);

}  // namespace vorn
