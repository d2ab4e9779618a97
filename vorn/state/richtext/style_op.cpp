/*
 * Prints a style op field by field for debugging; the reference form prints the op it points to,
 * so it must not be null.
 */
#include "vorn/state/richtext/style_op.h"

namespace vorn::richtext {

void debug_fmt(DebugOut& out, const StyleOp& op) {
    DebugStruct(out, "StyleOp")
        .field("lamport", op.lamport)
        .field("peer", op.peer)
        .field("cnt", op.cnt)
        .field("key", op.key)
        .field("value", op.value)
        .field("info", op.info)
        .finish();
}

void debug_fmt(DebugOut& out, const StyleOpRef& op) {
    debug_fmt(out, *op);
}

}  // namespace vorn::richtext
