/*
 * Builds the state from a loader and answers position queries over the element tree. A conversion
 * goes in two steps: a descent by one unit's cached lengths finds a cursor, then the lengths
 * before that leaf, summed in another unit, give the index. Range queries walk the leaves onward
 * from such a cursor and collect runs of ids with their entity ranges. The variants that may use
 * the cached leaf answer from it when the range starts inside it, which saves the descent.
 */
#include "vorn/state/richtext/richtext_state.h"

#include <algorithm>
#include <limits>

#include "vorn/common/fatal.h"
#include "vorn/state/richtext/richtext_anchors.h"
#include "vorn/state/richtext/richtext_state_loader.h"

namespace vorn::richtext {

namespace {

// The descent of a position query: children by the unit's cached length, biased to the later
// child at a boundary, so a text position lands after the anchors that stand there.
struct PosQuery {
    PosUnit unit;
    // By the time find_in_leaf reads this, it must be the distance into the leaf, no longer the
    // position in the whole text.
    uint64_t remaining;

    ChildPick find_child(std::span<const PosCache> caches) {
        return pick_child_by_measure(caches, remaining,
                                     [this](const PosCache& cache) { return cache.get(unit); });
    }

    // The offset returned counts entities within the element, whatever the query's unit. An anchor
    // has no width in a text unit, so the answer there is its far side, marked as not found.
    LeafPick find_in_leaf(const RichtextElem& elem) const {
        const TextChunk* text = elem.as_text();
        switch (unit) {
            case PosUnit::Entity:
                if (text == nullptr) return {remaining, remaining == 0};
                return {remaining, remaining <= static_cast<uint64_t>(text->unicode_len())};
            case PosUnit::Unicode:
            case PosUnit::Event:
                if (text == nullptr) return {1, false};
                return {remaining, remaining <= static_cast<uint64_t>(text->unicode_len())};
            case PosUnit::Bytes:
                if (text == nullptr) return {1, false};
                if (remaining == 0) return {0, true};
                // Bytes and UTF-16 units are turned into a character offset by the chunk. A
                // position inside a character still counts as found.
                return {text->byte_to_unicode_offset(clamp32(remaining)).offset, true};
            case PosUnit::Utf16:
                if (text == nullptr) return {1, false};
                if (remaining == 0) return {0, true};
                return {text->utf16_to_unicode_offset(clamp32(remaining)).offset, true};
        }
        return {remaining, false};
    }

    // Clamping keeps a huge position huge: a plain cast would turn 2^32 + 5 into 5.
    static uint32_t clamp32(uint64_t v) {
        return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
    }
};

}  // namespace

RichtextState RichtextState::from_loader(RichtextStateLoader loader) {
    RichtextState state;
    state.tree_ = RichtextTree::from_elems(loader.take_elements());
    // Key by key, so that each key that unmarks left in force nowhere rests before the next
    // key is set: the map never holds every key at once.
    std::vector<const ClosedStyle*> by_key;
    // by_key points into this vector, so the loader must stay alive until the loop is done.
    const std::vector<ClosedStyle>& closed = loader.style_ranges();
    by_key.reserve(closed.size());
    for (const ClosedStyle& style : closed)
        by_key.push_back(&style);
    // The stable sort keeps the loader's order among styles of one key, so they are annotated in
    // that order.
    std::ranges::stable_sort(
        by_key, StyleKeyLess{},
        [](const ClosedStyle* style) -> const InternalString& { return style->style->key; });
    bool unmarked = false;
    for (size_t i = 0; i < by_key.size(); ++i) {
        const StyleOpRef& style = by_key[i]->style;
        // Asked for inside the loop, so a loader without closed styles makes no map here.
        StyleRangeMap& ranges = state.ensure_style_ranges();
        ranges.annotate(by_key[i]->start, by_key[i]->end, style);
        // Remembers whether a null value turned up among the current key's styles; it is reset
        // once the key is finished.
        unmarked = unmarked || style->value.is_null();
        const bool key_ends =
            i + 1 == by_key.size() || by_key[i + 1]->style->key.as_str() != style->key.as_str();
        // With the keys bold, bold, link, the check below is reached after the second bold and
        // after link, and acts for a key just when one of its values was null.
        if (!key_ends) continue;
        if (unmarked) ranges.rest_if_in_force_nowhere(style->key);
        unmarked = false;
    }
    return state;
}

std::optional<QueryResult> richtext_btree_find_by_pos(const RichtextState& state, PosUnit unit,
                                                      uint64_t pos) {
    return state.elems().query(PosQuery{unit, pos});
}

// Adds the cursor's offset, converted to the unit, to the lengths before its leaf. For a Start
// anchor followed by "né" and a cursor at offset 2 in the text, Bytes gives 0 + 3, Unicode 0 + 2
// and Entity 1 + 2.
uint64_t RichtextState::cursor_to_index(RichtextCursor cursor, PosUnit unit) const {
    uint64_t index =
        tree_.sum_before(cursor.leaf, [unit](const PosCache& cache) { return cache.get(unit); });
    const RichtextElem& elem = tree_.elem(cursor.leaf);
    const auto offset = static_cast<uint32_t>(cursor.offset);
    if (const TextChunk* text = elem.as_text()) {
        switch (unit) {
            case PosUnit::Bytes:
                return index + text->unicode_to_byte_offset(offset);
            case PosUnit::Utf16:
                return index + text->unicode_to_utf16_offset(offset);
            case PosUnit::Unicode:
            case PosUnit::Event:
            case PosUnit::Entity:
                return index + cursor.offset;
        }
    }
    // An offset of 1 on an anchor moves the entity index alone; in text units both sides of it are
    // the same place.
    return unit == PosUnit::Entity ? index + cursor.offset : index;
}

uint64_t RichtextState::index_to_event_index(uint64_t pos, PosUnit unit) const {
    // An empty tree has no leaf for a cursor to name, so it is answered before the search result
    // is dereferenced.
    if (tree_.empty()) return 0;
    if (unit == PosUnit::Event) return pos;
    return cursor_to_index(richtext_btree_find_by_pos(*this, unit, pos)->cursor, PosUnit::Event);
}

uint64_t RichtextState::event_index_to_unit(uint64_t event_index, PosUnit unit) const {
    if (tree_.empty()) return 0;
    // Event counts like Unicode, so the search runs in Unicode. It lands after anchors at a
    // boundary: with Start, "ab", End, "c", event index 2 becomes entity index 4.
    return cursor_to_index(richtext_btree_find_by_pos(*this, PosUnit::Unicode, event_index)->cursor,
                           unit);
}

uint64_t RichtextState::entity_to_event(uint64_t entity_index) const {
    if (entity_index == 0) return 0;
    return cursor_to_index(richtext_btree_find_by_pos(*this, PosUnit::Entity, entity_index)->cursor,
                           PosUnit::Event);
}

StyleRangeMap& RichtextState::ensure_style_ranges() {
    // The cached leaf is dropped on each call, also when the map already exists.
    clear_cursor_cache();
    if (!style_ranges_) style_ranges_ = std::make_unique<StyleRangeMap>();
    return *style_ranges_;
}

std::vector<EntityRangeWithId> RichtextState::entity_ranges_for_text_range(uint64_t start,
                                                                           uint64_t len,
                                                                           PosUnit unit) const {
    // An empty range or one running past the end gives no runs, not a fatal error. The parameter
    // hides the method of the same name, hence the explicit this.
    if (tree_.empty() || len == 0 || start + len > this->len(unit)) return {};
    const RichtextCursor from = richtext_btree_find_by_pos(*this, unit, start)->cursor;
    // Without anchors an entity index is the character's Unicode index.
    const uint64_t entity =
        (unit == PosUnit::Unicode || unit == PosUnit::Event) && !has_anchors(*this)
            ? start
            : cursor_to_index(from, PosUnit::Entity);
    return entity_ranges_from(from, entity, start, len, unit);
}

std::vector<EntityRangeWithId> RichtextState::entity_ranges_for_text_range(uint64_t start,
                                                                           uint64_t len,
                                                                           PosUnit unit) {
    // The const reference picks the const overload; calling it through this object directly would
    // recurse into this method.
    const RichtextState& self = *this;
    if (tree_.empty() || len == 0 || start + len > this->len(unit)) return {};
    // Only a place inside a cached text element is the one the search would find: at its end
    // the search goes on past the anchors that follow.
    const std::optional<RichtextCursor> cached = cursor_from_cache(start, unit);
    if (!cached) return self.entity_ranges_for_text_range(start, len, unit);
    const RichtextElem& elem = tree_.elem(cached->leaf);
    if (!elem.is_text() || cached->offset >= elem.entity_len())
        return self.entity_ranges_for_text_range(start, len, unit);
    // A cursor's offset counts entities even when start is in bytes or UTF-16 units, so it can be
    // added to the leaf's entity start.
    return entity_ranges_from(*cached, cached_start(PosUnit::Entity) + cached->offset, start, len,
                              unit);
}

// Answers a range that lies wholly in the cached text element. No value means the cache cannot
// tell, not that the range is empty, so the caller needs another way to the answer.
std::optional<EntityRangeWithId> RichtextState::entity_range_in_cached_text(uint64_t start,
                                                                            uint64_t len,
                                                                            PosUnit unit) {
    if (unit != PosUnit::Unicode && unit != PosUnit::Event) return std::nullopt;
    if (!cursor_cache_.leaf || len == 0) return std::nullopt;
    const TextChunk* text = tree_.elem(*cursor_cache_.leaf).as_text();
    if (text == nullptr) return std::nullopt;
    // Inside a text element these units count its entities.
    const uint64_t leaf_start = cached_start(unit);
    const auto chars = static_cast<uint64_t>(text->unicode_len());
    // Testing len against chars first keeps chars - len from wrapping. With a leaf start of 10 and
    // 5 characters, start 12 takes a len of 3 (2 > 2 is false) but not 4 (2 > 1).
    if (start < leaf_start || len > chars || start - leaf_start > chars - len) return std::nullopt;
    const uint64_t offset = start - leaf_start;
    return run_of(*text, offset, cached_start(PosUnit::Entity) + offset, len);
}

EntityRangeWithId RichtextState::run_of(const TextChunk& text, uint64_t offset, uint64_t entity,
                                        uint64_t count) {
    // A chunk's characters have consecutive ids, so offset 3 in a chunk with counter 40 is counter
    // 43. The sum is made in 64 bits and then capped, so that it cannot overflow Counter.
    const int64_t counter = int64_t{text.id().counter} + static_cast<int64_t>(offset);
    const auto saturated =
        static_cast<Counter>(std::min<int64_t>(counter, std::numeric_limits<Counter>::max()));
    return EntityRangeWithId{text.id().peer, saturated, entity, entity + count, count};
}

// The entity argument must be the entity index of the from cursor; it then moves along with the
// walk.
std::vector<EntityRangeWithId> RichtextState::entity_ranges_from(RichtextCursor from,
                                                                 uint64_t entity, uint64_t start,
                                                                 uint64_t len, PosUnit unit) const {
    std::vector<EntityRangeWithId> out;
    // The lambda reads entity by reference, so it has to run before entity is advanced past the
    // run.
    const auto add = [&](const TextChunk& text, uint64_t offset, uint64_t count) {
        const EntityRangeWithId range = run_of(text, offset, entity, count);
        EntityRangeWithId* prev = out.empty() ? nullptr : &out.back();
        // Capped like the counter in run_of, so that the two are compared on the same scale.
        const int64_t prev_end =
            prev ? std::min<int64_t>(int64_t{prev->counter} + int64_t(prev->len),
                                     std::numeric_limits<Counter>::max())
                 : 0;
        // Runs join when entities, peer and counters all continue. For "ab" with counter 5, an End
        // anchor and "c" with counter 7, the ids continue but the entities are 0..2 and 3..4, so
        // two runs remain.
        if (prev && prev->entity_end == range.entity_start && prev->peer == range.peer &&
            prev_end == range.counter) {
            prev->entity_end = range.entity_end;
            prev->len += range.len;
        } else {
            out.push_back(range);
        }
    };
    if (unit == PosUnit::Unicode || unit == PosUnit::Event) {
        // Counting characters from the start finds the end without a second descent.
        uint64_t remaining = len;
        for (auto it = tree_.iter_at(from.leaf); it != tree_.end() && remaining > 0; ++it) {
            const uint64_t a = it.leaf() == from.leaf ? from.offset : 0;
            const TextChunk* text = it->as_text();
            if (text == nullptr) {
                // An anchor moves the entity index but uses up none of the characters still
                // wanted.
                entity += it->entity_len() - a;
                continue;
            }
            const uint64_t count =
                std::min<uint64_t>(remaining, static_cast<uint64_t>(text->unicode_len()) - a);
            // Happens when the walk starts at the very end of an element; without the skip an
            // empty run would be added.
            if (count == 0) continue;
            add(*text, a, count);
            entity += count;
            remaining -= count;
        }
        return out;
    }
    // The remaining units find their end by a second descent, since bytes and UTF-16 units cannot
    // be counted off one per character.
    const RichtextCursor to = richtext_btree_find_by_pos(*this, unit, start + len)->cursor;
    for (auto it = tree_.iter_at(from.leaf); it != tree_.end(); ++it) {
        const bool first = it.leaf() == from.leaf;
        const bool last = it.leaf() == to.leaf;
        const uint64_t a = first ? from.offset : 0;
        // When the range ends where an element begins, to.offset can be 0; nothing is then taken
        // from that last leaf.
        const uint64_t b = last ? to.offset : it->entity_len();
        if (b > a) {
            if (const TextChunk* text = it->as_text()) add(*text, a, b - a);
            entity += b - a;
        }
        if (last) break;
    }
    return out;
}

std::optional<ID> RichtextState::id_at_text_pos(uint64_t pos, PosUnit unit) const {
    // Asks for a range one unit long, so a position at or past the end yields no run and no id.
    const std::vector<EntityRangeWithId> ranges = entity_ranges_for_text_range(pos, 1, unit);
    if (ranges.empty()) return std::nullopt;
    return ID{ranges.front().peer, ranges.front().counter};
}

std::optional<ElemAt> RichtextState::elem_at_entity(uint64_t pos) const {
    // The index names an entity, not a gap between two, so the length itself is already out of
    // range.
    if (pos >= len(PosUnit::Entity)) return std::nullopt;
    const auto entities = [](const PosCache& cache) {
        return static_cast<uint64_t>(cache.entity_len);
    };
    const BTreeCursor at = tree_.find_by_measure(pos, entities)->cursor;
    return ElemAt{&tree_.elem(at.leaf), at.offset};
}

void RichtextState::check() const {
    tree_.check();
    // The style map is absent until a style needs it.
    if (style_ranges_) style_ranges_->check();
}

}  // namespace vorn::richtext
