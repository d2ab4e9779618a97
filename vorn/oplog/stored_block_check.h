// The check of a loaded change store's blocks, each read whole once so that a block whose
// checksums pass but whose ops are damaged is refused at the load instead of stopping a later
// lookup. Blocks are checked on a few threads at once; what they find comes back in the
// blocks' order, so that whoever notes it does so as one thread would.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/encoding/change_block.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/oplog/stored_text_ops.h"

namespace vorn {

// A stored block: its key's id and its bytes.
struct StoredBlockBytes {
    ID key;
    kv::SharedBytes bytes;
};

// A few bits per container of a set: a container whose bits are not all set is not in it. A
// walk after some containers passes over most blocks without them in a few instructions.
class ContainerBits {
public:
    void add(const ContainerID& id);
    bool may_hold(const ContainerID& id) const;

private:
    static std::pair<size_t, size_t> bits_of(const ContainerID& id);
    std::array<uint64_t, 4> words_{};
};

// What the check of one block found.
struct CheckedBlock {
    CounterSpan counters;
    std::shared_ptr<const ChangesBlockHeader> header;
    // The containers its ops touch, each once.
    std::vector<ContainerID> touched;
    ContainerBits touched_bits;
    // The lists and movable lists some op inserts into past their start, in the order of the
    // ops (a run of one container's ops gives one entry).
    std::vector<ContainerID> lists_inserted_past_start;
    bool writes_texts = false;
    // Its text ops, in counter order.
    StoredTextOps text_ops;
    // Each counter increment, in the order of the ops.
    std::vector<std::pair<ContainerID, double>> counter_increments;
};

// Each block checked, in the order given; nullopt when one does not read, fails its check or
// does not start at its key's id.
[[nodiscard]] std::optional<std::vector<CheckedBlock>> check_stored_blocks(
    std::span<const StoredBlockBytes> blocks);

}  // namespace vorn
