// The change-block codec: a run of consecutive changes of one peer as the bytes the change
// store keeps and every saved document carries. A block is read in two stages: its header
// (peers, counters, lamports, deps) first and cheaply, its ops only when they are needed.
// Functions keep no state of their own and may run on any thread; decode_block fills the key
// and container slots of the header it is given, so a header serves one decode at a time.
//
// Block (EncodedBlock), nothing before or after:
//   counter_start     u32 varint   counter of the first change (the i32 pattern)
//   counter_len       u32 varint   sum of the changes' lengths
//   lamport_start     u32 varint   lamport of the first change
//   lamport_len       u32 varint   last change's lamport + its length - lamport_start
//   n_changes         u32 varint   at least 1
//   header            byte string  (LEB128 length, bytes), as each section below
//   change_meta, cids, keys, positions, ops, delete_id_starts, values
//
// header:
//   peer count (LEB128), peers (8 bytes LE each; entry 0 is the block's peer)
//   n-1 change lengths (LEB128)
//   dep_on_self       bool-RLE, n          the change depends on the counter before it
//   dep lengths       RLE u64, n           its other deps
//   dep peer indexes  RLE u64, sum of dep lengths
//   dep counters      delta-of-delta, sum of dep lengths (u32 patterns)
//   lamports          delta-of-delta, n-1
// change_meta: timestamps (delta-of-delta i64, n), message lengths (RLE u32, n), then the
//   messages' UTF-8 bytes back to back.
// cids, keys, positions: block_tables.h.
// ops: columnar table [container_index (delta-RLE u32), prop (delta-RLE i32), value_type
//   (RLE u8), len (RLE u32)], one row per op; ops take consecutive counters from counter_start.
// delete_id_starts: columnar table [peer_idx (delta-RLE u64), counter (delta-RLE i32), len
//   (delta-RLE i64)], one row per delete; empty without deletes.
// values: one op value per op (op_value_codec.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/bytes.h"
#include "vorn/common/container_id.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/op.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/encoding/block_errors.h"
#include "vorn/oplog/change.h"

namespace vorn {

// A block's fields, the sections borrowed from the block's bytes. The five numbers also stand
// at the very start of every block as u32 varints, in this order, for readers that need only
// them.
struct EncodedBlock {
    uint32_t counter_start = 0;
    uint32_t counter_len = 0;
    uint32_t lamport_start = 0;
    uint32_t lamport_len = 0;
    uint32_t n_changes = 0;
    ByteSpan header;
    ByteSpan change_meta;
    ByteSpan cids;
    ByteSpan keys;
    ByteSpan positions;
    ByteSpan ops;
    ByteSpan delete_id_starts;
    ByteSpan values;
};

// The decoded header that the change store keeps with a block.
struct ChangesBlockHeader {
    PeerID peer = 0;
    Counter counter = 0;
    uint32_t n_changes = 0;
    std::vector<PeerID> peers;
    // The first counter of each change, then counter_start + counter_len.
    std::vector<Counter> counters;
    std::vector<Lamport> lamports;
    std::vector<Frontiers> deps;
    // Filled by the first decode_block and kept.
    std::optional<std::vector<InternalString>> keys;
    std::optional<std::vector<ContainerID>> cids;
};

// Splits a block into its thirteen fields. Bytes after the last section are ignored.
[[nodiscard]] Result<EncodedBlock, BlockParseError> decode_block_sections(ByteSpan bytes);
// DecodeError("Decode block error: ..."), with the texts of the header's failures.
[[nodiscard]] Result<ChangesBlockHeader, VornError> decode_block_header(const EncodedBlock& block);
// A frame that does not parse gives DecodeError("Decode block error " + its text).
[[nodiscard]] Result<ChangesBlockHeader, VornError> decode_block_header_bytes(ByteSpan bytes);

// The block's changes in counter order, their containers registered in `arena`. Ops that do not
// fill their changes exactly, and every malformed table, value or index, are an error; then
// containers already registered stay so and tables already kept in `header` stay.
[[nodiscard]] Result<std::vector<Change>, VornError> decode_block(SharedArena& arena,
                                                                  ByteSpan bytes,
                                                                  ChangesBlockHeader& header);
// The same for a block whose header is not kept.
[[nodiscard]] Result<std::vector<Change>, VornError> decode_block(SharedArena& arena,
                                                                  ByteSpan bytes);
// Checks a block as decode_block does, in an arena of its own, keeping nothing but the tables
// it fills in `header` as decode_block does: each op goes to `visit` with the index of its
// container in `header.cids`, in counter order with its first counter, then is dropped. Any
// thread may check a block whose header it alone holds.
using BlockOpVisitor = std::function<void(uint32_t container, Counter, const OpContent&)>;
[[nodiscard]] Result<void, VornError> check_block(ByteSpan bytes, ChangesBlockHeader& header,
                                                  const BlockOpVisitor& visit);

// The changes must be of one peer with consecutive counters; their ops' values and text are
// read from `arena`. No changes, or an op whose content does not fit its container, is a fatal
// error.
Bytes encode_block(const SharedArena& arena, const std::vector<Change>& changes);

// Whether `next` continues `last` so that one op can hold both: two list inserts, two text
// inserts or two deletes, each running on where the other ends. Any other pair is false.
bool op_content_can_merge(const OpContent& last, const OpContent& next);
// Appends `op`, or folds it into the last op when it is on the same container, starts where the
// last ends and op_content_can_merge holds. True when folded.
bool push_op_merging(std::vector<Op>& ops, Op op);

}  // namespace vorn
