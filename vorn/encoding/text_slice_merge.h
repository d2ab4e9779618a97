// Merging two adjacent slices of a document's text arena, so that consecutive pieces of text
// stay one item of a text delta. The merge reads no byte of the text and changes no reference
// count. Plain functions; the slices belong to the caller.
#pragma once

#include "vorn/common/debug.h"
#include "vorn/common/str_arena.h"

namespace vorn {

// A merge of slices that do not join: another buffer, a gap or an overlap.
struct MergeFailed {
    bool operator==(const MergeFailed&) const = default;
};

// MergeFailed
void debug_fmt(DebugOut& out, const MergeFailed& error);

// Grows `left` over `right`, which must begin where `left` ends in the very same buffer.
// Callers test that first (ArenaTextSlice::can_extend_by): a refused merge is a broken
// invariant and stops with a sentence ending in ": MergeFailed", changing neither slice.
void merge_text_slices(ArenaTextSlice& left, const ArenaTextSlice& right);

}  // namespace vorn
