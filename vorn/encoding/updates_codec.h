// The updates body of an export blob, and the reader that turns an updates body or a snapshot's
// op log section back into changes. Every call runs with the op log's lock held by the caller.
//
// Updates body, nothing before, between or after the blocks:
//   block length   LEB128 u64
//   block          that many bytes: one change block of consecutive changes of one peer
// Writers put at most one run of blocks per peer, in ascending order of each block's first
// ID; readers do not rely on the order.
#pragma once

#include <span>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/encoding/blob_header.h"
#include "vorn/oplog/change.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

// Copies the stored changes of `span` into `into`, each cut to counters [lo, hi); with
// `must_overlap`, a change that does not overlap is fatal, else it is skipped. With
// `finished_out`, each block of `into` that a later one follows is written there and dropped
// (ChangeStore::take_finished_blocks_for_export), which needs the spans copied in key order;
// with `drain` too, what `finished_out` holds goes to it and is cleared as each block finishes.
void copy_changes_cut(OpLog& oplog, const IdSpan& span, int64_t lo, int64_t hi, ChangeStore& into,
                      bool must_overlap, Bytes* finished_out = nullptr,
                      const BytesSink* drain = nullptr);

// Appends every change of the op log that `from` does not cover (and that lies after a
// shallow start).
void encode_updates_from(OpLog& oplog, const VersionVector& from, Bytes& out);
// The same bytes handed to `out` a block at a time, so that no more than a block is held.
void encode_updates_from(OpLog& oplog, const VersionVector& from, const BytesSink& out);
// Appends the changes inside the spans. A reversed span (start above end) covers end + 1 to
// start + 1; negative starts count from 0 and empty spans add nothing.
void encode_updates_in_range(OpLog& oplog, std::span<const IdSpan> spans, Bytes& out);
// The whole blob (header and updates body) of the changes inside the spans.
[[nodiscard]] Result<Bytes, VornEncodeError> encode_updates_blob_in_range(
    OpLog& oplog, std::span<const IdSpan> spans);

// The changes of the body that the op log does not know yet, each cut to its unknown part,
// sorted by lamport; their containers are registered in the op log's arena (the caller cuts
// the arena back when this fails). Mode 3 reads only the op log section of a snapshot body;
// modes 1 and 2 are ImportUnsupportedEncodingMode.
[[nodiscard]] Result<std::vector<Change>, VornError> decode_oplog(OpLog& oplog, EncodeMode mode,
                                                                  ByteSpan body);

}  // namespace vorn
