/*
 * Lets the element delta hold rich-text elements as its values, by instantiating the rope once
 * here and giving it the rules to make, cut, join and compare them. Cutting and joining go to the
 * text chunk, and an anchor in either is fatal.
 */
#include "vorn/state/richtext/richtext_elem_delta.h"

#include <memory>

#include "vorn/common/fatal.h"

namespace vorn {

template class DeltaRope<richtext::RichtextElemPolicy, Unit>;

}  // namespace vorn

namespace vorn::richtext {

RichtextElem RichtextElemPolicy::empty() {
    return TextChunk(ArenaTextSlice(TextBlock::made(0), 0, 0), IdFull{kPeerIdMax, 0, 0});
}

RichtextElem RichtextElemPolicy::split_off(Value& elem, uint64_t at) {
    TextChunk* text = elem.as_text_mut();
    if (text == nullptr) fatal("a style anchor cannot be split");
    return text->split(static_cast<uint32_t>(at));
}

void RichtextElemPolicy::merge(Value& left, Value&& right) {
    TextChunk* into = left.as_text_mut();
    TextChunk* next = right.as_text_mut();
    if (into == nullptr || next == nullptr) fatal("a style anchor cannot be merged");
    into->merge_right(std::move(*next));
}

bool RichtextElemPolicy::equal(const Value& a, const Value& b) {
    // Elements of different kinds are unequal: the pointer taken from b is then null in either
    // branch.
    if (const TextChunk* x = a.as_text()) {
        const TextChunk* y = b.as_text();
        return y != nullptr && *x == *y;
    }
    const StyleAnchor* x = a.as_anchor();
    const StyleAnchor* y = b.as_anchor();
    // Anchors sharing one op are settled by the first comparison, without comparing the ops'
    // fields.
    return y != nullptr && x->anchor_type == y->anchor_type &&
           (x->style == y->style || *x->style == *y->style);
}

}  // namespace vorn::richtext
