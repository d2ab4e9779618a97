// Building the state at a shallow root forwards: when the history a shallow export keeps is
// long, replaying the trimmed part into a fresh document is cheaper than checking the exported
// document out to the root and back. This decides when to do so, writes the trimmed changes as
// an updates blob and loads it into the fresh document. Runs on the exporting thread.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

// Replays pay only for a long kept history and a moderate trimmed one.
inline constexpr uint64_t kReplayMinKeptOps = 65536;
inline constexpr uint64_t kReplayMaxTrimmedOps = 1000000;
// The most bytes the trimmed history may be estimated at.
inline constexpr uint64_t kReplaySizeCap = 0x2000000;

// A value's size as the replay estimate counts it, stopping once it passes `limit`.
uint64_t estimated_value_size(const VornValue& value, uint64_t limit);

// The updates blob of every change before the root (the counters below `start_vv`), or none
// when replaying does not pay. The caller holds the op log's lock.
std::optional<Bytes> trimmed_history_blob(OpLog& oplog, const VersionVector& start_vv,
                                          uint64_t kept, uint64_t trimmed);

// A new document holding exactly the trimmed history, its state at the root, with the exported
// document's style configuration and a state entry for every container the exported document
// has. An import failure is returned as it is.
[[nodiscard]] Result<VornDoc, VornError> replay_into_fresh_document(const VornDoc& exported,
                                                                    ByteSpan blob);

}  // namespace vorn
