// The state-only snapshot writer of the export entry: the document at one version with only the
// history a loader needs to stand there, a history kept from a start derived from the version.
// A copy of the state is checked out to the start and to the version; the document stays as it
// was, without events. Any thread; the caller holds the transaction slot, with no transaction open,
// and none of the document's other locks.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {

// Appends a snapshot body to `out` (which holds the header): the changes after the start up to
// `version`, the state at the start (with its version under "fr") and the entries of the state
// at `version` that differ from it. FrontiersNotFound when the start or the version do not
// resolve; on any failure nothing is appended. The version is taken by its real heads. The start
// lies in the version's history and its state holds no style without its end (else the history
// is kept whole); a state at the version that holds one is left out, for the loader to compute.
[[nodiscard]] Result<void, VornEncodeError> export_state_only_snapshot(const VornDoc& doc,
                                                                       const Frontiers& version,
                                                                       Bytes& out);

}  // namespace vorn
