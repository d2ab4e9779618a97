#include "vorn/common/fatal.h"
#include "vorn/oplog/changes_block.h"

namespace vorn {

Result<ChangesBlock, VornError> ChangesBlock::from_bytes(kv::SharedBytes) {
    return std::unexpected(VornError::DecodeError{"Decode block error: missing counters"});
}

Result<void, VornError> ensure_block_parsed(std::shared_ptr<ChangesBlock>& slot,
                                            const SharedArena&) {
    if (!slot->changes) fatal("block bytes cannot be parsed yet");
    return {};
}

BlockBytes block_to_bytes(std::shared_ptr<ChangesBlock>& slot, const SharedArena&) {
    if (slot->bytes) return *slot->bytes;
    fatal("blocks cannot be encoded yet");
}

}  // namespace vorn
