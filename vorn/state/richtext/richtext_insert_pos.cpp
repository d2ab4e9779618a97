// Where typed text goes in a rich-text state, and the cache of one leaf that spares consecutive
// typing the tree descent.
//
// The cache answers only where its answer is the one the anchor rule gives: inside the cached
// text element, or at an edge of it that no style anchor adjoins. At an edge that anchors do
// adjoin, the rule runs over those anchors, starting from the cached leaf instead of the root.
// So whether a leaf is cached never changes which styles typed text takes.
#include "vorn/common/fatal.h"
#include "vorn/state/richtext/richtext_anchors.h"
#include "vorn/state/richtext/richtext_state.h"

namespace vorn::richtext {

namespace {

size_t slot(PosUnit unit) {
    return static_cast<size_t>(unit);
}

// The anchors that keep text typed right before them outside: the end of a style that expands
// after, and the start of one that does not expand before or that removes or unsets its key.
bool keeps_text_before(const StyleAnchor& anchor) {
    const StyleOp& op = *anchor.style;
    if (anchor.anchor_type == AnchorType::End) return op.info.expand_after();
    const VornValue& value = op.value;
    const bool unsets =
        value.is_null() || (value.kind() == VornValue::Kind::Bool && !value.as_bool());
    return unsets || !op.info.expand_before();
}

// The element's length in `unit`: an anchor counts only as an entity.
uint64_t unit_len(const RichtextElem& elem, PosUnit unit) {
    const TextChunk* text = elem.as_text();
    if (text == nullptr) return unit == PosUnit::Entity ? 1 : 0;
    switch (unit) {
        case PosUnit::Bytes:
            return text->byte_len();
        case PosUnit::Utf16:
            return static_cast<uint64_t>(text->utf16_len());
        case PosUnit::Unicode:
        case PosUnit::Event:
        case PosUnit::Entity:
            break;
    }
    return static_cast<uint64_t>(text->unicode_len());
}

}  // namespace

void RichtextState::cache_leaf(LeafIndex leaf, uint64_t entity_start) {
    if (cursor_cache_.leaf != leaf) cursor_cache_ = CursorCache{leaf, {}};
    cursor_cache_.starts[slot(PosUnit::Entity)] = entity_start;
}

void RichtextState::remember(const InsertPos& answer) {
    cache_leaf(answer.cursor->leaf, answer.entity_index - answer.cursor->offset);
}

uint64_t RichtextState::cached_start(PosUnit unit) {
    std::optional<uint64_t>& start = cursor_cache_.starts[slot(unit)];
    if (start) return *start;
    const std::optional<uint64_t>& entity = cursor_cache_.starts[slot(PosUnit::Entity)];
    // Without anchors a leaf starts at the same index in characters as in entities.
    if (entity && (unit == PosUnit::Unicode || unit == PosUnit::Event) && !has_anchors(*this)) {
        start = *entity;
    } else {
        start = cursor_to_index({*cursor_cache_.leaf, 0}, unit);
    }
    return *start;
}

std::optional<uint64_t> RichtextState::cached_leaf_start(PosUnit unit) {
    if (!cursor_cache_.leaf) return std::nullopt;
    return cached_start(unit);
}

std::optional<RichtextCursor> RichtextState::cursor_from_cache(uint64_t pos, PosUnit unit) {
    if (!cursor_cache_.leaf) return std::nullopt;
    const LeafIndex leaf = *cursor_cache_.leaf;
    const uint64_t start = cached_start(unit);
    if (pos < start) return std::nullopt;
    if (pos == start) return RichtextCursor{leaf, 0};
    const RichtextElem& elem = tree_.elem(leaf);
    const uint64_t length = unit_len(elem, unit);
    if (pos == start + length) return RichtextCursor{leaf, elem.entity_len()};
    if (pos > start + length) return std::nullopt;
    const TextChunk* text = elem.as_text();
    if (text == nullptr) return std::nullopt;
    const uint64_t inside = pos - start;
    switch (unit) {
        case PosUnit::Bytes:
        case PosUnit::Utf16: {
            const ChunkOffset offset = unit == PosUnit::Bytes
                                           ? text->byte_to_unicode_offset(uint32_t(inside))
                                           : text->utf16_to_unicode_offset(uint32_t(inside));
            if (offset.inside_char) return std::nullopt;
            return RichtextCursor{leaf, offset.offset};
        }
        case PosUnit::Unicode:
        case PosUnit::Event:
        case PosUnit::Entity:
            break;
    }
    return RichtextCursor{leaf, inside};
}

InsertPos RichtextState::find_text_insert_pos(uint64_t pos, PosUnit unit) {
    if (tree_.empty()) return {};
    if (std::optional<InsertPos> cached = insert_pos_from_cache(pos, unit)) return *cached;
    const InsertPos answer = insert_pos_by_rule(pos, unit);
    remember(answer);
    return answer;
}

std::optional<InsertPos> RichtextState::insert_pos_from_cache(uint64_t pos, PosUnit unit) {
    const std::optional<RichtextCursor> at = cursor_from_cache(pos, unit);
    if (!at) return std::nullopt;
    const RichtextElem& elem = tree_.elem(at->leaf);
    // A cached anchor is rare (the rule stopped there and nothing was typed yet): the rule
    // answers it.
    if (!elem.is_text()) return std::nullopt;
    const uint64_t start = cached_start(PosUnit::Entity);
    const uint64_t length = elem.entity_len();
    if (at->offset == length) {
        const std::optional<LeafIndex> next = tree_.next_leaf(at->leaf);
        if (next && !tree_.elem(*next).is_text()) {
            const InsertPos answer = anchor_rule(*next, start + length);
            remember(answer);
            return answer;
        }
    } else if (at->offset == 0 && unit != PosUnit::Entity) {
        // A text position at the leaf's start stands before the anchors in front of it too.
        std::optional<LeafIndex> run;
        uint64_t run_start = start;
        for (std::optional<LeafIndex> prev = tree_.prev_leaf(at->leaf);
             prev && !tree_.elem(*prev).is_text(); prev = tree_.prev_leaf(*prev)) {
            run = prev;
            --run_start;
        }
        if (run) {
            const InsertPos answer = anchor_rule(*run, run_start);
            remember(answer);
            return answer;
        }
    }
    return InsertPos{start + at->offset, at};
}

InsertPos RichtextState::insert_pos_by_rule(uint64_t pos, PosUnit unit) const {
    if (pos == 0) {
        const LeafIndex first = *tree_.first_leaf();
        if (tree_.elem(first).is_text()) return {0, RichtextCursor{first, 0}};
        return anchor_rule(first, 0);
    }
    if (pos > len(unit)) fatal("a text position lies beyond the text");
    // The element holding the unit before `pos`; in Bytes and Utf16 that unit may lie inside a
    // character, and the text goes after that whole character.
    const RichtextCursor before = richtext_btree_find_by_pos(*this, unit, pos - 1)->cursor;
    const RichtextElem& elem = tree_.elem(before.leaf);
    const uint64_t after = cursor_to_index(before, PosUnit::Entity) + 1;
    if (before.offset + 1 < elem.entity_len()) {
        return {after, RichtextCursor{before.leaf, before.offset + 1}};
    }
    const std::optional<LeafIndex> next = tree_.next_leaf(before.leaf);
    if (!next) return {after, RichtextCursor{before.leaf, elem.entity_len()}};
    if (tree_.elem(*next).is_text()) return {after, RichtextCursor{*next, 0}};
    return anchor_rule(*next, after);
}

InsertPos RichtextState::anchor_rule(LeafIndex first_anchor, uint64_t entity_index) const {
    LeafIndex at = first_anchor;
    for (uint64_t index = entity_index;; ++index) {
        if (keeps_text_before(*tree_.elem(at).as_anchor())) return {index, RichtextCursor{at, 0}};
        const std::optional<LeafIndex> next = tree_.next_leaf(at);
        if (!next) return {index + 1, RichtextCursor{at, 1}};
        if (tree_.elem(*next).is_text()) return {index + 1, RichtextCursor{*next, 0}};
        at = *next;
    }
}

MarkRange RichtextState::entity_range_for_mark(uint64_t start, uint64_t end, PosUnit unit) {
    if (tree_.empty()) return {};
    MarkRange range;
    range.start = find_text_insert_pos(start, unit).entity_index;
    range.end = find_text_insert_pos(end, unit).entity_index;
    if (style_ranges_ && style_ranges_->has_style() && range.end > 0) {
        const std::optional<QueryResult> last =
            style_btree_find_by_entity(*style_ranges_, range.end - 1);
        const std::optional<QueryResult> first =
            style_btree_find_by_entity(*style_ranges_, range.start);
        if (last && first && last->cursor.leaf == first->cursor.leaf) {
            range.elem = &style_ranges_->elem(first->cursor.leaf);
        }
    }
    return range;
}

}  // namespace vorn::richtext
