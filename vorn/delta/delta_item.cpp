/*
 * Prints a Len's three sums as a debug struct and raises the fatal error that merge_right ends in
 * when a Retain meets a Replace.
 */
#include "vorn/delta/delta_item.h"

#include "vorn/encoding/text_slice_merge.h"

namespace vorn {

void debug_fmt(DebugOut& out, const Len& len) {
    DebugStruct(out, "Len")
        .field("data_len", len.data_len)
        .field("delta_len", len.delta_len)
        .field("old_len", len.old_len)
        .finish();
}

namespace detail {

void delta_items_do_not_merge() {
    fatal("delta items that do not join were merged: " + debug(MergeFailed{}));
}

}  // namespace detail

}  // namespace vorn
