// RichtextElem: one element of a rich-text state in document order, a text chunk or one anchor
// of a style; PosCache: the lengths of a run of elements in four units; RichtextTrait: the
// B-tree rules (caches, merging, splitting) that keep them. Plain values.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "vorn/btree/btree.h"
#include "vorn/common/debug.h"
#include "vorn/state/richtext/pos_unit.h"
#include "vorn/state/richtext/richtext_chunk.h"
#include "vorn/state/richtext/style_op.h"
#include "vorn/state/richtext/text_chunk.h"

namespace vorn::richtext {

// A style applied to a range is a Start anchor before it and an End anchor after it, both
// sharing one op.
struct StyleAnchor {
    StyleOpRef style;
    AnchorType anchor_type = AnchorType::Start;
};

struct PosCache {
    int32_t unicode_len = 0;
    int32_t bytes = 0;
    int32_t utf16_len = 0;
    int32_t entity_len = 0;

    // The field that counts `unit` (Event counts like Unicode).
    uint64_t get(PosUnit unit) const;

    // Inline: every edit adds one of these at each level of the tree.
    PosCache& operator+=(const PosCache& o) {
        unicode_len += o.unicode_len;
        bytes += o.bytes;
        utf16_len += o.utf16_len;
        entity_len += o.entity_len;
        return *this;
    }
    PosCache& operator-=(const PosCache& o) {
        unicode_len -= o.unicode_len;
        bytes -= o.bytes;
        utf16_len -= o.utf16_len;
        entity_len -= o.entity_len;
        return *this;
    }
    bool operator==(const PosCache&) const = default;
};

void debug_fmt(DebugOut& out, const PosCache& cache);

class RichtextElem {
public:
    RichtextElem(TextChunk text) : value_(std::move(text)) {}
    RichtextElem(StyleAnchor anchor) : value_(std::move(anchor)) {}

    bool is_text() const { return std::holds_alternative<TextChunk>(value_); }
    // Null for the other variant.
    const TextChunk* as_text() const { return std::get_if<TextChunk>(&value_); }
    TextChunk* as_text_mut() { return std::get_if<TextChunk>(&value_); }
    const StyleAnchor* as_anchor() const { return std::get_if<StyleAnchor>(&value_); }

    // Characters for text, 1 for an anchor.
    uint32_t entity_len() const;
    PosCache cache() const;

    // The part [start, end) in Unicode offsets; an anchor only whole (0, 1), else fatal.
    RichtextElem slice(uint32_t start, uint32_t end) const;

    // Whether `right`, directly after `left`, continues it: text in one buffer with touching
    // bytes and consecutive ids of one peer. Anchors never merge.
    static bool can_merge(const RichtextElem& left, const RichtextElem& right);

private:
    std::variant<TextChunk, StyleAnchor> value_;
};

// Text(TextChunk { ... }) or Style { style: StyleOp { ... }, anchor_type: Start }
void debug_fmt(DebugOut& out, const RichtextElem& elem);

// An element and the entity offset of one of its units in it.
struct ElemAt {
    const RichtextElem* elem = nullptr;
    uint64_t offset = 0;
};

// Offsets inside an element count Unicode scalar values for text and 0 or 1 for an anchor, so
// they are entity offsets.
struct RichtextTrait {
    using Elem = RichtextElem;
    using Cache = PosCache;
    using CacheDiff = PosCache;

    static Cache leaf_cache(const Elem& elem) { return elem.cache(); }
    static Cache combine(std::span<const Cache> children);
    static uint64_t length(const Elem& elem) { return elem.entity_len(); }
    static CacheDiff cache_diff(const Cache& before, const Cache& after) {
        CacheDiff diff = after;
        diff -= before;
        return diff;
    }
    static void apply_diff(Cache& cache, const CacheDiff& diff) { cache += diff; }
    static bool can_merge(const Elem& left, const Elem& right) {
        return RichtextElem::can_merge(left, right);
    }
    static void merge_right(Elem& self, Elem&& next);
    static void merge_left(Elem& self, Elem&& prev);
    static Elem split(Elem& self, uint64_t offset);
};

using RichtextTree = BTree<RichtextTrait>;
// A leaf of the element tree and an offset inside its element (see RichtextTrait).
using RichtextCursor = BTreeCursor;

}  // namespace vorn::richtext
