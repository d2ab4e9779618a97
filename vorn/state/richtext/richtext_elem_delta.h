// RichtextElemPolicy: the rich-text state's elements as the values of the element delta, and
// RichtextDiff, that delta as the diff a text container's state applies when the document
// moves between versions (positions count entities). Plain values; one thread at a time.
#pragma once

#include <cstdint>

#include "vorn/delta/richtext_delta.h"
#include "vorn/state/richtext/richtext_elem.h"

namespace vorn::richtext {

struct RichtextElemPolicy {
    using Value = RichtextElem;

    // A text chunk over a fresh empty buffer whose id has the reserved peer: it joins nothing.
    static Value empty();
    static uint64_t length(const Value& elem) { return elem.entity_len(); }
    // Cuts a text chunk strictly inside; an anchor is never cut (fatal).
    static Value split_off(Value& elem, uint64_t at);
    static bool can_merge(const Value& left, const Value& right) {
        return RichtextElem::can_merge(left, right);
    }
    // The left chunk grows over the right one and keeps its id; needs can_merge.
    static void merge(Value& left, Value&& right);
    // Text chunks over the same bytes with the same id; anchors of the same end of one style
    // (the same op, or ops equal field by field).
    static bool equal(const Value& a, const Value& b);
};

using RichtextDiff = RichtextDeltaRope<RichtextElemPolicy>;
using RichtextDiffItem = RichtextDeltaItem<RichtextElemPolicy>;

}  // namespace vorn::richtext

namespace vorn {
extern template class DeltaRope<richtext::RichtextElemPolicy, Unit>;
}  // namespace vorn
