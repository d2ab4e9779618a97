// Arbitrary bytes decoded as a change block, header alone and whole, into a fresh arena. What
// decodes must encode again and decode once more: a decoded block may never hold something the
// encoder stops on.
#include <cstdlib>

#include "vorn/encoding/change_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vorn::ByteSpan bytes(data, size);
    const auto header = vorn::decode_block_header_bytes(bytes);
    vorn::SharedArena arena;
    const auto changes = vorn::decode_block(arena, bytes);
    if (changes && !header) std::abort();
    if (!changes) return 0;
    if (changes->size() != header->n_changes) std::abort();
    const vorn::Bytes again = vorn::encode_block(arena, *changes);
    vorn::SharedArena other;
    const auto reread = vorn::decode_block(other, again);
    if (!reread || reread->size() != changes->size()) std::abort();
    for (size_t i = 0; i < changes->size(); ++i) {
        if ((*reread)[i].ops.size() != (*changes)[i].ops.size()) std::abort();
    }
    return 0;
}
