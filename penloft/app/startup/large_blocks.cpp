#include "penloft/app/startup/large_blocks.h"

#include <malloc.h>

namespace penloft::app::startup {

namespace {

// Smaller blocks, those of most edits, stay in the heap and are used again.
constexpr int large_block_bytes = 4 << 20;

}  // namespace

void return_large_blocks_to_system() {
    // A refusal leaves the allocator as it was, which is only more memory.
    (void)mallopt(M_MMAP_THRESHOLD, large_block_bytes);
}

}  // namespace penloft::app::startup
