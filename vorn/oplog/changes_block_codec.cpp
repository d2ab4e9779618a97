// The encoded form of change blocks: reading a stored block's ranges from its header, parsing
// its changes on demand, and encoding parsed changes.
#include "vorn/common/fatal.h"
#include "vorn/oplog/change_store_state.h"
#include "vorn/oplog/changes_block.h"

namespace vorn {

// Reads only the header, so damage in the ops shows up later, in ensure_block_parsed. The header
// must list at least one change, which means two counters (its start and the end) and one lamport.
Result<ChangesBlock, VornError> ChangesBlock::from_bytes(kv::SharedBytes bytes) {
    auto header = std::make_shared<ChangesBlockHeader>(TRY(decode_block_header_bytes(bytes)));
    if (header->counters.size() < 2)
        return std::unexpected(VornError::DecodeError{"Decode block error: missing counters"});
    if (header->lamports.empty())
        return std::unexpected(VornError::DecodeError{"Decode block error: missing lamports"});
    const auto& counters = header->counters;
    // The last change's length gives the exclusive lamport end: counters 0, 5, 8 with lamports 10,
    // 20 give length 3 and end 23. Subtracting as unsigned keeps extreme counters from overflowing
    // a signed type.
    const auto last_len = static_cast<uint32_t>(counters.back()) -
                          static_cast<uint32_t>(counters[counters.size() - 2]);
    Lamport lamport_end = 0;
    if (__builtin_add_overflow(header->lamports.back(), last_len, &lamport_end))
        return std::unexpected(VornError::DecodeError{"Decode block error: lamport overflow"});

    ChangesBlock block;
    block.peer = header->peer;
    block.counter_range = {header->counter, counters.back()};
    block.lamport_start = header->lamports.front();
    block.lamport_end = lamport_end;
    // The size has to be read before the bytes are moved into the block below.
    block.estimated_size = bytes.size();
    block.flushed = true;
    block.bytes = BlockBytes{std::move(bytes), std::move(header)};
    return block;
}

Result<void, VornError> ensure_block_parsed(std::shared_ptr<ChangesBlock>& slot,
                                            SharedArena& arena) {
    if (slot->changes) return {};
    if (!slot->bytes) fatal("a change block should hold its changes or its bytes");
    const BlockBytes& bytes = *slot->bytes;
    // Decoding comes before make_block_mut, so a failure returns with the slot untouched and no
    // copy made.
    auto changes = TRY(decode_block(arena, bytes.bytes, *bytes.header));
    make_block_mut(slot).changes = std::make_shared<std::vector<Change>>(std::move(changes));
    return {};
}

// Afterwards the slot holds bytes only. Existing bytes are reused without encoding again;
// otherwise the changes are encoded, and a block with neither form is fatal in parsed().
BlockBytes block_to_bytes(std::shared_ptr<ChangesBlock>& slot, const SharedArena& arena) {
    if (slot->bytes) {
        BlockBytes out = *slot->bytes;
        // Other holders of a shared block keep their parsed changes, as only the slot's own copy
        // drops them.
        if (slot->changes) make_block_mut(slot).changes = nullptr;
        return out;
    }
    kv::SharedBytes bytes(encode_block(arena, slot->parsed()));
    // The header is decoded back from the new bytes, so it matches what a later load of them would
    // see.
    auto header = decode_block_header_bytes(bytes);
    if (!header) fatal("a freshly encoded block's header should decode");
    ChangesBlock& block = make_block_mut(slot);
    block.bytes =
        BlockBytes{std::move(bytes), std::make_shared<ChangesBlockHeader>(std::move(*header))};
    block.changes = nullptr;
    return *block.bytes;
}

}  // namespace vorn
