/*
 * Renders a GenIndex for debug output, naming its slot and its generation.
 */
#include "vorn/btree/gen_arena.h"

namespace vorn {

void debug_fmt(DebugOut& out, const GenIndex& index) {
    DebugStruct(out, "GenIndex")
        .field("slot", index.slot)
        .field("generation", index.generation)
        .finish();
}

}  // namespace vorn
