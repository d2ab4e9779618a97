// The edits of a rich-text state: inserting text and elements, deleting, marking styles. Each
// keeps the style range map in step with the element tree.
#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/state/richtext/richtext_anchors.h"
#include "vorn/state/richtext/richtext_state.h"

namespace vorn::richtext {

// TextChunk::try_new checks the encoding and counts the text once; its counts go on to
// insert_counted_at_entity_index, so nothing is counted again there. Text that is not UTF-8 ends
// in a fatal error before the state is touched.
RichtextCursor RichtextState::insert_at_entity_index(uint64_t pos, ArenaTextSlice text, IdFull id) {
    const auto chunk = TextChunk::try_new(std::move(text), id);
    if (!chunk) fatal("inserted text is not UTF-8");
    return insert_counted_at_entity_index(pos, chunk->text(), id, chunk->unicode_len(),
                                          chunk->utf16_len());
}

// The two counts must be those of the text, since they are stored as given and also size the style
// range map. An empty tree gets its first leaf, typing on extends the cached chunk, and other
// inserts go through a position search. The returned cursor marks where the new text begins, which
// may be inside a larger chunk.
RichtextCursor RichtextState::insert_counted_at_entity_index(uint64_t pos,
                                                             const ArenaTextSlice& text, IdFull id,
                                                             int32_t unicode_len,
                                                             int32_t utf16_len) {
    // A text chunk is as many entities long as it has Unicode characters, so the map grows by that
    // count and not by the UTF-16 one.
    if (style_ranges_) style_ranges_->insert_range(pos, static_cast<uint64_t>(unicode_len));
    if (tree_.empty()) {
        const LeafIndex leaf = tree_.push_back(TextChunk(text, id, unicode_len, utf16_len));
        cache_leaf(leaf, pos);
        return {leaf, 0};
    }
    // Typing on at the end of the cached chunk grows it in place, the place and the merge that
    // the search below would find.
    if (cursor_cache_.leaf) {
        const LeafIndex leaf = *cursor_cache_.leaf;
        const TextChunk* last = tree_.elem(leaf).as_text();
        // With a cached chunk that starts at 10 and holds 5 characters, only pos 15 can pass this
        // test. The chunk must also accept the text and id as its continuation.
        if (last && pos == cached_start(PosUnit::Entity) + last->unicode_len() &&
            last->continued_by(text, id)) {
            // The old length is read before the update because last points into the leaf being
            // changed. It is also the offset at which the new text starts.
            const auto length = static_cast<uint64_t>(last->unicode_len());
            tree_.update(leaf, [&](RichtextElem& target) {
                target.as_text_mut()->append(text, unicode_len, utf16_len);
            });
            return {leaf, length};
        }
    }
    RichtextElem value(TextChunk(text, id, unicode_len, utf16_len));
    std::optional<RichtextCursor> at = cursor_from_cache(pos, PosUnit::Entity);
    if (!at) at = richtext_btree_find_by_pos(*this, PosUnit::Entity, pos)->cursor;
    // The same place at the end of the element before, so that typing joins the chunk there.
    if (at->offset == 0) {
        if (const std::optional<LeafIndex> prev = tree_.prev_leaf(at->leaf)) {
            at = RichtextCursor{*prev, tree_.elem(*prev).entity_len()};
        }
    }
    const RichtextCursor begins = tree_.insert(*at, std::move(value)).cursor;
    // The insert may have joined the text to an existing chunk, so the leaf can start before pos:
    // text put at 15 into a chunk that starts at 10 gives offset 5, and 15 - 5 = 10 is cached.
    cache_leaf(begins.leaf, pos - begins.offset);
    return begins;
}

// The event index is taken before the element goes in, so it names the place in the old tree. In
// an empty tree there is no cursor to convert and event_index keeps its default.
InsertElemResult RichtextState::insert_elem_at_entity_index(uint64_t pos, RichtextElem elem) {
    clear_cursor_cache();
    InsertElemResult result;
    std::optional<RichtextCursor> at;
    if (!tree_.empty()) {
        at = richtext_btree_find_by_pos(*this, PosUnit::Entity, pos)->cursor;
        result.event_index = cursor_to_index(*at, PosUnit::Event);
    }
    // The length is read here because elem is moved away below. The styles pointer refers into the
    // style range map, so it must be used before the map changes again.
    if (style_ranges_) result.styles = &style_ranges_->insert_range(pos, elem.entity_len());
    if (at) {
        tree_.insert(*at, std::move(elem));
    } else {
        tree_.push_back(std::move(elem));
    }
    return result;
}

// The order matters: the tree loses its elements while the map still has its old lengths, then the
// map shrinks, then resting keys are woken from the anchors that remain, and only then is the
// affected range worked out. A range past the end of the state is a fatal error.
DrainResult RichtextState::drain_by_entity_index(uint64_t pos, uint64_t len,
                                                 const DrainCollector& collector) {
    const uint64_t total = this->len(PosUnit::Entity);
    if (pos + len > total) fatal(fmt::format("pos: {}, len: {}, self.len(): {}", pos, len, total));
    // A delete next to the last edit finds its element in the leaf cache.
    std::optional<RichtextCursor> cached = cursor_from_cache(pos, PosUnit::Entity);
    // A cursor at the end of the cached element names the gap behind it, while the first entity to
    // delete belongs to the next leaf, so the search has to find that one.
    if (cached && cached->offset == tree_.elem(cached->leaf).entity_len()) cached.reset();
    DrainResult result;
    const RichtextCursor from =
        cached ? *cached : richtext_btree_find_by_pos(*this, PosUnit::Entity, pos)->cursor;
    const uint64_t event_start = has_anchors(*this) ? cursor_to_index(from, PosUnit::Event) : pos;
    // The leaf, when it stays, keeps its start in every unit.
    bool leaf_stays = false;
    StyleRangeMap::RemovalWalk walk{style_ranges_.get(), pos};
    const RichtextElem& elem = tree_.elem(from.leaf);
    const auto offset = static_cast<uint32_t>(from.offset);
    if (offset + len <= elem.entity_len()) {
        const auto count = static_cast<uint32_t>(len);
        if (const TextChunk* text = elem.as_text()) {
            // Text takes no style away: only a collector needs the removed piece.
            std::optional<RichtextElem> removed;
            if (collector) removed.emplace(text->slice(offset, offset + count));
            const auto chars = static_cast<uint32_t>(text->unicode_len());
            // In a chunk of 5 characters, deleting 2 at offset 0 keeps the leaf; deleting 5 at
            // offset 0 removes it.
            leaf_stays = !(offset == 0 && count == chars);
            if (leaf_stays) {
                cut_text(from.leaf, *text, offset, count);
            } else {
                tree_.remove(from.leaf);
            }
            if (removed) collector(std::move(*removed));
            result.deleted_event = {event_start, event_start + count};
        } else {
            // The anchor is read through a reference into the tree, so its style is taken off
            // before the leaf goes. An anchor has no length in events, which is why the deleted
            // event range is empty.
            StyleRangeMap::remove_style_from_end(walk, elem);
            RichtextElem removed = tree_.remove(from.leaf);
            if (collector) collector(std::move(removed));
            result.deleted_event = {event_start, event_start};
        }
    } else {
        const RichtextCursor to =
            richtext_btree_find_by_pos(*this, PosUnit::Entity, pos + len)->cursor;
        // Both ends are turned into event indexes before the drain, while the two cursors still
        // fit the tree.
        result.deleted_event = {event_start, cursor_to_index(to, PosUnit::Event)};
        tree_.drain(from, to, [&](RichtextElem&& removed) {
            StyleRangeMap::remove_style_from_end(walk, removed);
            if (collector) collector(std::move(removed));
        });
    }
    // This has to follow the walk, which looks styles up by the entity indexes from before the
    // delete.
    if (style_ranges_) style_ranges_->remove_range(pos, pos + len);
    for (const InternalString& key : walk.woken) {
        // A key can be listed several times when several of its anchors were deleted. The first
        // wake takes it out of rest, so the repeats are skipped here.
        if (!style_ranges_->is_resting(key.as_str())) continue;
        const IndexRange covered = wake_style(key);
        walk.lowest = std::min(walk.lowest, covered.start);
        walk.highest = std::max(walk.highest, covered.end);
    }
    // UINT64_MAX means that no style was touched. Otherwise both ends are limited to pos: with pos
    // 3, lowest 1 and highest 4 the result is [1, 3), and a range that begins at pos or later
    // becomes empty and reports no change.
    if (walk.lowest != UINT64_MAX) {
        result.affected = {std::min(pos, walk.lowest), std::min(pos, walk.highest)};
        result.styles_changed = result.affected.start < result.affected.end;
        // These indexes are at most pos, so the delete has not shifted them and they can be
        // converted in the shortened tree.
        result.affected_event = {entity_to_event(result.affected.start),
                                 entity_to_event(result.affected.end)};
    }
    // Nothing above reads the cache; the leaf the delete kept keeps its other starts as well.
    if (leaf_stays) {
        cache_leaf(from.leaf, pos - from.offset);
    } else {
        clear_cursor_cache();
    }
    return result;
}

// The short way for a delete that takes a part of the cached chunk. False means that nothing was
// changed and the delete still has to be done another way. After true the cache still holds,
// because the chunk keeps its leaf and its start.
bool RichtextState::drain_in_cached_text(uint64_t pos, uint64_t len) {
    if (!cursor_cache_.leaf) return false;
    const LeafIndex leaf = *cursor_cache_.leaf;
    const uint64_t start = cached_start(PosUnit::Entity);
    const TextChunk* text = tree_.elem(leaf).as_text();
    if (text == nullptr || pos < start) return false;
    const uint64_t offset = pos - start;
    const auto chars = static_cast<uint64_t>(text->unicode_len());
    // Inside the element, which keeps a part of itself.
    if (len == 0 || offset + len > chars || len == chars) return false;
    cut_text(leaf, *text, static_cast<uint32_t>(offset), static_cast<uint32_t>(len));
    if (style_ranges_) style_ranges_->remove_range(pos, pos + len);
    return true;
}

// The range must leave at least one character, since the leaf itself is kept. The text refers to
// the chunk inside that leaf, so whatever is needed from it is read before the update.
void RichtextState::cut_text(LeafIndex leaf, const TextChunk& text, uint32_t offset,
                             uint32_t count) {
    const auto chars = static_cast<uint32_t>(text.unicode_len());
    if (offset == 0) {
        tree_.update(leaf,
                     [&](RichtextElem& target) { target.as_text_mut()->remove_prefix(count); });
    } else if (offset + count == chars) {
        tree_.update(leaf,
                     [&](RichtextElem& target) { target.as_text_mut()->remove_suffix(count); });
    } else {
        // Cutting 2 characters at offset 2 from "abcdef" copies "ef" first, shortens the leaf to
        // "ab", and then puts "ef" behind it.
        TextChunk right = text.slice(offset + count, chars);
        tree_.update(leaf, [&](RichtextElem& target) {
            TextChunk& kept = *target.as_text_mut();
            kept = kept.slice(0, offset);
        });
        if (const std::optional<LeafIndex> next = tree_.next_leaf(leaf)) {
            tree_.insert(RichtextCursor{*next, 0}, std::move(right));
        } else {
            tree_.insert_after(leaf, std::move(right));
        }
    }
}

// The End goes in first so that the Start does not shift its place. For mark(2, 5) the End lands
// at 5 and the Start at 2 pushes it to 6, so the style covers [2, 7), both anchors included: end +
// 2.
void RichtextState::mark(uint64_t start, uint64_t end, StyleOpRef style) {
    clear_cursor_cache();
    if (tree_.empty()) fatal("Cannot mark an empty tree");
    insert_elem_at_entity_index(end, StyleAnchor{style, AnchorType::End});
    insert_elem_at_entity_index(start, StyleAnchor{style, AnchorType::Start});
    annotate_style(start, end + 2, style);
}

// A resting key is woken first because annotate refuses one. If the wake already applied this op
// from its anchors in the tree, applying it again adds nothing. A null value may have left the key
// in force nowhere, so only then is resting tried.
void RichtextState::annotate_style(uint64_t start, uint64_t end, const StyleOpRef& style) {
    StyleRangeMap& ranges = ensure_style_ranges();
    if (ranges.is_resting(style->key.as_str())) wake_style(style->key);
    ranges.annotate(start, end, style);
    if (style->value.is_null()) ranges.rest_if_in_force_nowhere(style->key);
}

void RichtextState::wake_if_resting(std::string_view key) {
    if (style_ranges_ && style_ranges_->is_resting(key)) wake_style(InternalString(key));
}

// Applies the key's styles anew from the anchors in the tree, walking the whole of it. Returns the
// smallest range around what was applied, or {UINT64_MAX, 0} when the key has no End anchor left.
IndexRange RichtextState::wake_style(const InternalString& key) {
    StyleRangeMap& ranges = ensure_style_ranges();
    // The rest mark has to go first, or the annotate calls below would be fatal.
    ranges.wake(key.as_str());
    HashMap<ID, uint64_t> starts;
    IndexRange covered{UINT64_MAX, 0};
    uint64_t index = 0;
    for (const RichtextElem& elem : tree_) {
        const StyleAnchor* anchor = elem.as_anchor();
        if (anchor != nullptr && anchor->style->key.as_str() == key.as_str()) {
            const ID id = anchor->style->id();
            if (anchor->anchor_type == AnchorType::Start) {
                starts[id] = index;
            } else {
                // An End without a Start styles only itself, as when it was applied.
                const auto start = starts.find(id);
                const uint64_t from = start == starts.end() ? index : start->second;
                // The range takes in the End anchor itself: a Start at 2, two characters and an
                // End at 5 give [2, 6).
                ranges.annotate(from, index + 1, anchor->style);
                covered = {std::min(covered.start, from), std::max(covered.end, index + 1)};
            }
        }
        index += elem.entity_len();
    }
    return covered;
}

}  // namespace vorn::richtext
