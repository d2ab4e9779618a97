// Loading a snapshot blob's body into a document that holds nothing yet: the op log section
// into the op log, the state section into the state's store, the version set and the load
// recorded as one event batch. A load either completes or leaves the document empty again.
// Any thread; the caller holds the transaction slot and none of the document's other locks.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/result.h"
#include "vorn/doc/import.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/encoding/snapshot_codec.h"

namespace vorn {

// Where a snapshot's bytes come from. Bytes from outside (a file, a peer) are checked against
// their own history. Bytes this process wrote of one of its own documents in memory just now
// cannot disagree with it: for them, and them alone, the replay of the texts' history that
// checks so is skipped, each state is decoded when first read rather than all at the load, and
// the walk that readies a save is left to the save.
enum class SnapshotSource { Outside, MadeHereJustNow };

// Whether a snapshot can fill the document directly: attached, no change in its op log, no
// container in its arena and an empty state. Other documents merge a snapshot's op log section
// as updates.
bool can_load_snapshot(const VornDoc& doc);

// Splits the body and loads it; the result lists, per peer, every counter of the loaded
// history and nothing pending. A body that does not split changes nothing.
[[nodiscard]] Result<ImportStatus, VornError> parse_fast_snapshot(const VornDoc& doc, ByteSpan body,
                                                                  const InternalString& origin,
                                                                  SnapshotSource source);

// Loads the sections. A document that is not empty is refused (DecodeError) untouched; any
// later failure empties the op log and the state and cuts the arena back to where it stood.
// Without a state section the state is computed by a checkout to the latest version, whose
// events are delivered; with one, the whole loaded state is recorded as one import batch.
// With a shallow-root section the state is that section with the state section laid over it.
// Outside bytes have every stored state entry decoded whole and kept decoded: one that does not
// decode refuses the load.
[[nodiscard]] Result<void, VornError> load_snapshot_state(const VornDoc& doc, FastSnapshot snapshot,
                                                          const InternalString& origin,
                                                          SnapshotSource source);

}  // namespace vorn
