/*
 * Joins one arena text slice onto its left neighbour, testing again that they touch before the
 * left one grows.
 */
#include "vorn/encoding/text_slice_merge.h"

#include "vorn/common/fatal.h"

namespace vorn {

void debug_fmt(DebugOut& out, const MergeFailed&) {
    out.write("MergeFailed");
}

void merge_text_slices(ArenaTextSlice& left, const ArenaTextSlice& right) {
    if (!left.can_extend_by(right)) {
        fatal("text slices that do not join were merged: " + debug(MergeFailed{}));
    }
    left.extend_by(right);
}

}  // namespace vorn
