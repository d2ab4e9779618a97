// ChangesBlock: consecutive changes of one peer, kept together in the change store. A block is
// held parsed (its changes), encoded (its bytes), or both. Blocks are shared by reference
// count between the store, lookup results and the import journal; the store copies a shared
// block before it changes it, so a holder never sees its block change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/encoding/change_block.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/oplog/change.h"
#include "vorn/oplog/dag_node.h"

namespace vorn {

// A block's encoded bytes and their header, decoded once and shared by every copy; the
// header's key and container tables are filled on first need, under the op log's lock.
struct BlockBytes {
    kv::SharedBytes bytes;
    std::shared_ptr<ChangesBlockHeader> header;
};

struct ChangesBlock {
    PeerID peer = 0;
    CounterSpan counter_range;  // [first counter, end counter)
    Lamport lamport_start = 0;
    Lamport lamport_end = 0;  // exclusive
    uint64_t estimated_size = 0;
    // The block in its current form is already in the store's key-value store.
    bool flushed = false;
    // The parsed form; null while the block is held as bytes only.
    std::shared_ptr<std::vector<Change>> changes;
    // The encoded form; none while the block is held parsed only.
    std::optional<BlockBytes> bytes;

    // A block of stored bytes (flushed, not parsed): its ranges come from the header.
    [[nodiscard]] static Result<ChangesBlock, VornError> from_bytes(kv::SharedBytes bytes);

    ID id_start() const { return {peer, counter_range.start}; }
    bool is_parsed() const { return changes != nullptr; }
    // The parsed changes; a fatal error when the block is not parsed.
    const std::vector<Change>& parsed() const;

    // Where a change holding `counter` is, or would stand.
    struct IndexSearch {
        bool found = false;
        size_t index = 0;
    };
    IndexSearch change_index(Counter counter) const;
    // The last change whose first lamport is not above x.
    std::optional<size_t> change_index_by_lamport(Lamport x) const;

    // The version-graph nodes of the block's changes, in counter order.
    std::vector<DagNode> dag_nodes() const;
};

using BlockRef = std::shared_ptr<const ChangesBlock>;

// Parses a block held as bytes only (the slot's block, copied first when shared, then holds
// both forms). On failure the block stays as it was.
[[nodiscard]] Result<void, VornError> ensure_block_parsed(std::shared_ptr<ChangesBlock>& slot,
                                                          SharedArena& arena);
// The block's encoded form; a parsed block is encoded and keeps only its bytes.
BlockBytes block_to_bytes(std::shared_ptr<ChangesBlock>& slot, const SharedArena& arena);

// A change found in a parsed block.
struct BlockChangeRef {
    BlockRef block;
    size_t index = 0;
    const Change& change() const;
};

// An op found in a change of a parsed block.
struct BlockOpRef {
    BlockRef block;
    size_t change_index = 0;
    size_t op_index = 0;
    const Change& change() const;
    const Op& op() const;
};

// The changes [from, to) of a parsed block that overlap a span; from < to.
struct BlockChangeRange {
    BlockRef block;
    size_t from = 0;
    size_t to = 0;
};

}  // namespace vorn
