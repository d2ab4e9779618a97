/*
 * Prints a list item's attribute struct with its one flag, from_move.
 */
#include "vorn/delta/list_delta.h"

namespace vorn {

void debug_fmt(DebugOut& out, const ListDeltaMeta& meta) {
    DebugStruct(out, "ListDeltaMeta").field("from_move", meta.from_move).finish();
}

}  // namespace vorn
