// The stretch of a DocumentText whose words a block owns, so that a count kept per block is
// redone only for the blocks an edit touched. Pure function; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "penloft/shared/text/document_text.h"

namespace penloft::shared::words {

struct ByteRange {
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

// From the block's start to the next block's start, so that the separator after a block is
// its own; the first block from 0, the last to the end of the text. The ranges of all blocks
// cover the text. Requires block < text.blocks.size().
ByteRange block_range(const DocumentText& text, size_t block);

}  // namespace penloft::shared::words
