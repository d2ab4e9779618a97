// The shallow snapshot writer: a snapshot whose history starts at a chosen version, the
// shallow root. The changes before the root are left out of the op log section, the state at
// the root goes into the shallow-root section, and the latest state into the state section only
// when more than 256 ops follow the root. The document is left as its users saw it: the
// state that moves through the history is a copy. Runs on the calling thread, which holds the transaction
// slot with no transaction open and none of the document's other locks.
#pragma once

#include <cstdint>

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/encoding/snapshot_codec.h"

namespace vorn {

// Above this many kept ops the latest state is written; below, a loader replays them.
inline constexpr uint64_t kShallowStateThreshold = 256;

struct ShallowSections {
    FastSnapshot snapshot;
    // Where the kept history starts.
    Frontiers start;
};

// The three sections of a shallow snapshot from `requested` on (checked exportable by the
// caller). FrontiersNotFound when the chosen root does not resolve; UnknownContainer for a
// container of a kind this build does not know at the root; other engine errors converted.
[[nodiscard]] Result<ShallowSections, VornEncodeError> shallow_snapshot_body(
    const VornDoc& doc, const Frontiers& requested);

// Appends the body of a shallow snapshot to `out`, which holds the header; nothing on failure.
[[nodiscard]] Result<void, VornEncodeError> export_shallow_snapshot(const VornDoc& doc,
                                                                    const Frontiers& requested,
                                                                    Bytes& out);

}  // namespace vorn
