/*
 * Measures and edits single elements and supplies the rules by which the B-tree keeps its totals.
 * An element's cache gives its length in each unit, and the tree adds these up level by level, so
 * a position in one unit can be turned into another. Text hands cutting and joining on to its
 * chunk; anchors are neither split nor merged.
 */
#include "vorn/state/richtext/richtext_elem.h"

#include "vorn/common/fatal.h"

namespace vorn::richtext {

uint64_t PosCache::get(PosUnit unit) const {
    switch (unit) {
        case PosUnit::Bytes:
            return static_cast<uint64_t>(bytes);
        case PosUnit::Utf16:
            return static_cast<uint64_t>(utf16_len);
        case PosUnit::Entity:
            return static_cast<uint64_t>(entity_len);
        case PosUnit::Unicode:
        // Event has no field of its own and shares the Unicode count after the switch.
        case PosUnit::Event:
            break;
    }
    return static_cast<uint64_t>(unicode_len);
}

void debug_fmt(DebugOut& out, const PosCache& cache) {
    DebugStruct(out, "PosCache")
        .field("unicode_len", cache.unicode_len)
        .field("bytes", cache.bytes)
        .field("utf16_len", cache.utf16_len)
        .field("entity_len", cache.entity_len)
        .finish();
}

uint32_t RichtextElem::entity_len() const {
    if (const TextChunk* text = as_text()) return static_cast<uint32_t>(text->unicode_len());
    return 1;
}

PosCache RichtextElem::cache() const {
    if (const TextChunk* text = as_text()) {
        return {text->unicode_len(), static_cast<int32_t>(text->byte_len()), text->utf16_len(),
                text->unicode_len()};
    }
    // An anchor is visible to entity counts alone, so the entity length exceeds the Unicode length
    // by the number of anchors: "abc" between a Start and an End has 5 entities and 3 characters.
    return {0, 0, 0, 1};
}

RichtextElem RichtextElem::slice(uint32_t start, uint32_t end) const {
    if (const TextChunk* text = as_text()) return text->slice(start, end);
    if (start != 0 || end != 1) fatal("assertion failed: a style anchor is sliced only whole");
    return *this;
}

// Two anchors side by side, or an anchor beside text, give false because one of the pointers is
// null.
bool RichtextElem::can_merge(const RichtextElem& left, const RichtextElem& right) {
    const TextChunk* a = left.as_text();
    const TextChunk* b = right.as_text();
    return a != nullptr && b != nullptr && a->continued_by(*b);
}

void debug_fmt(DebugOut& out, const RichtextElem& elem) {
    if (const TextChunk* text = elem.as_text()) {
        DebugTuple(out, "Text").field(*text).finish();
        return;
    }
    const StyleAnchor& anchor = *elem.as_anchor();
    DebugStruct(out, "Style")
        .field("style", anchor.style)
        .field("anchor_type", anchor.anchor_type)
        .finish();
}

PosCache RichtextTrait::combine(std::span<const Cache> children) {
    PosCache sum;
    for (const PosCache& child : children)
        sum += child;
    return sum;
}

// The pointers are used unchecked here and in merge_left, so both elements must be text; can_merge
// has to have accepted the pair first.
void RichtextTrait::merge_right(Elem& self, Elem&& next) {
    self.as_text_mut()->merge_right(std::move(*next.as_text_mut()));
}

void RichtextTrait::merge_left(Elem& self, Elem&& prev) {
    self.as_text_mut()->merge_left(std::move(*prev.as_text_mut()));
}

RichtextElem RichtextTrait::split(Elem& self, uint64_t offset) {
    TextChunk* text = self.as_text_mut();
    if (text == nullptr) fatal("a style anchor cannot be split");
    // The offset counts Unicode scalar values, the unit in which length() measures text.
    return text->split(static_cast<uint32_t>(offset));
}

}  // namespace vorn::richtext
