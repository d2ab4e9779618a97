#include "vorn/btree/btree.h"

namespace vorn {

void debug_fmt(DebugOut& out, const Cursor& cursor) {
    DebugStruct(out, "Cursor").field("leaf", cursor.leaf).field("offset", cursor.offset).finish();
}

}  // namespace vorn
