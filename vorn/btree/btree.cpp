/*
 * Prints a cursor from its two fields alone, consulting no tree, so a stale leaf handle prints
 * like a live one.
 */
#include "vorn/btree/btree.h"

namespace vorn {

void debug_fmt(DebugOut& out, const BTreeCursor& cursor) {
    DebugStruct(out, "BTreeCursor")
        .field("leaf", cursor.leaf)
        .field("offset", cursor.offset)
        .finish();
}

}  // namespace vorn
