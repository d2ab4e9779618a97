/*
 * Takes both edges from block starts, never from a block's `end`, which stops short of the
 * separator.
 */
#include "penloft/shared/words/block_range.h"

namespace penloft::shared::words {

ByteRange block_range(const DocumentText& text, size_t block) {
    const uint64_t start = block == 0 ? 0 : text.blocks[block].start;
    const uint64_t end =
        block + 1 == text.blocks.size() ? text.text.size() : text.blocks[block + 1].start;
    return {start, end};
}

}  // namespace penloft::shared::words
