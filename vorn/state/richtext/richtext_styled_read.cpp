// The reads of a rich-text state that pair its text with the styles in force: slices, the whole
// text as a delta, and the styled iteration behind both.
#include <limits>

#include "vorn/common/fatal.h"
#include "vorn/state/richtext/richtext_state.h"

namespace vorn::richtext {

namespace {

// A state without a style range map reads as one unstyled range.
constexpr uint64_t kUnstyledLen = std::numeric_limits<int64_t>::max();

}  // namespace

// The greatest op of a key decides its value. A null value is kept, so a key that was taken off
// shows up as null instead of being absent.
Attributes styles_to_attributes(const Styles& styles) {
    Attributes out;
    for (const auto& [key, ops] : styles)
        if (!ops.empty()) out.emplace(key, ops.greatest().value);
    return out;
}

namespace {

// A key whose greatest op is null is left out altogether; an older op with a value does not come
// back in its place.
Attributes set_attributes(const Styles& styles) {
    Attributes out;
    for (const auto& [key, ops] : styles)
        if (!ops.empty() && !ops.greatest().value.is_null()) out.emplace(key, ops.greatest().value);
    return out;
}

}  // namespace

// Walks the leaves between the two cursors and the style pieces side by side, both counted in
// entities. Text is cut where a style piece ends, and neighbouring parts with equal attributes are
// joined into one run. An empty range gives no runs even in an empty state.
Result<std::vector<TextSliceRun>, VornError> RichtextState::get_text_slice(uint64_t start,
                                                                           uint64_t end,
                                                                           PosUnit unit) const {
    if (end < start) return std::unexpected(VornError::EndIndexLessThanStartIndex{start, end});
    std::vector<TextSliceRun> runs;
    if (start == end) return runs;
    if (tree_.empty()) return std::unexpected(VornError::OutOfBound{start, 0, ""});
    const RichtextCursor from = richtext_btree_find_by_pos(*this, unit, start)->cursor;
    const RichtextCursor to = richtext_btree_find_by_pos(*this, unit, end)->cursor;
    // The style map knows entity indexes only, so the cursors found in the caller's unit are
    // converted first.
    const uint64_t entity_start = cursor_to_index(from, PosUnit::Entity);
    const uint64_t entity_end = cursor_to_index(to, PosUnit::Entity);
    static const Styles kNoStyles;
    std::vector<StyleRangeMap::Piece> ranges{{&kNoStyles, entity_start, kUnstyledLen}};
    if (style_ranges_) ranges = style_ranges_->iter_range(entity_start, entity_end);

    uint64_t index = entity_start;
    size_t range = 0;
    for (auto it = tree_.iter_at(from.leaf); it != tree_.end(); ++it) {
        const bool last = it.leaf() == to.leaf;
        uint64_t a = it.leaf() == from.leaf ? from.offset : 0;
        const uint64_t b = last ? to.offset : it->entity_len();
        const TextChunk* text = it->as_text();
        if (text == nullptr) {
            // An anchor takes one entity and gives no text. It counts only when it lies inside the
            // slice: when the slice starts behind it or stops before it, a equals b and the index
            // stays.
            if (b > a) ++index;
        } else if (b > static_cast<uint64_t>(text->unicode_len())) {
            return std::unexpected(VornError::OutOfBound{
                b, static_cast<uint64_t>(text->unicode_len()), "Slice delta out of bound"});
        } else {
            while (a < b) {
                // The index only grows, so pieces already passed are dropped for good and the
                // search does not start over for each chunk.
                while (range < ranges.size() && ranges[range].end <= index)
                    ++range;
                const Styles& styles = range < ranges.size() ? *ranges[range].styles : kNoStyles;
                // How many characters the current style piece still covers. With index 4, a piece
                // ending at 7 and characters 0 to 10 wanted, the room is 3: characters 0 to 3 go
                // out first and the next round starts at index 7 with the next piece.
                const uint64_t room = range < ranges.size() ? ranges[range].end - index : b - a;
                const uint64_t piece_end = std::min(b, a + room);
                // Cuts are counted in characters while substr counts bytes, so both ends are
                // converted.
                const uint32_t byte_a = text->unicode_to_byte_offset(static_cast<uint32_t>(a));
                const uint32_t byte_b =
                    text->unicode_to_byte_offset(static_cast<uint32_t>(piece_end));
                const std::string_view piece =
                    text->text().as_str().substr(byte_a, byte_b - byte_a);
                Attributes attributes = styles_to_attributes(styles);
                // Anchors of a style that changes no attribute here, or an edge between two
                // chunks, therefore do not split a run.
                if (!runs.empty() && runs.back().attributes == attributes) {
                    runs.back().text.append(piece);
                } else {
                    runs.push_back({std::string(piece), std::move(attributes)});
                }
                index += piece_end - a;
                a = piece_end;
            }
        }
        if (last) break;
    }
    return runs;
}

// Builds a list of maps, each with an "insert" text and, when styled, its "attributes".
// Consecutive chunks with equal attributes are appended to the same item.
VornValue RichtextState::get_delta() const {
    std::vector<VornValue> items;
    std::optional<VornValue> last_attributes;
    RichtextStyledIter iter = iter_with_styles();
    while (std::optional<StyledText> styled = iter.next()) {
        VornValue attributes = VornValue::map_from_interned(styled->attributes);
        // On the first chunk last_attributes is empty and cannot match, so items.back() is reached
        // only when an item exists.
        if (last_attributes == attributes) {
            ValueMap& item = items.back().map_mut();
            const auto insert = item.find(std::string_view("insert"));
            if (insert == item.end() || insert->second.kind() != VornValue::Kind::String) {
                fatal("a delta item holds no inserted text");
            }
            insert->second.append_string(styled->text.as_str());
            continue;
        }
        ValueMap item;
        item.emplace("insert", VornValue::from_str(styled->text.as_str()));
        if (!styled->attributes.empty()) item.emplace("attributes", attributes);
        items.push_back(VornValue::from_map(std::move(item)));
        last_attributes = std::move(attributes);
    }
    return VornValue::from_list(std::move(items));
}

// The iterator holds positions in the tree and in the style map, so the state must not be edited
// while it is in use.
RichtextStyledIter RichtextState::iter_with_styles(UnsetKeys unset) const {
    std::optional<StyleRangeMap::StyledIter> ranges;
    if (style_ranges_) ranges = style_ranges_->iter_styled();
    return RichtextStyledIter(tree_.begin(), tree_.end(), ranges, unset);
}

RichtextStyledIter::RichtextStyledIter(RichtextTree::Iter at, RichtextTree::Iter end,
                                       std::optional<StyleRangeMap::StyledIter> ranges,
                                       UnsetKeys unset)
    : at_(at), end_(end), ranges_(std::move(ranges)), unset_(unset) {
    // Without a map one long range with ready, empty attributes stands for the whole text. A map
    // with no styled run leaves current_ empty, which reads as unstyled too.
    if (!ranges_) {
        current_ = Range{0, kUnstyledLen, nullptr, Attributes{}};
    } else if (const auto first = ranges_->next()) {
        current_ = Range{first->start, first->end, first->styles, std::nullopt};
    }
}

// Must be called with indexes that do not go back, since a range that ends at or before the index
// is dropped for the next one.
Attributes RichtextStyledIter::attributes_at(uint64_t index) {
    while (true) {
        // The map's iterator skips unstyled runs, so an index before the current range lies in
        // such a gap and has no attributes.
        if (!current_ || index < current_->start) return {};
        if (index < current_->end) {
            // Worked out on first use and kept, so further chunks in the same range get a copy
            // without reading the ops again.
            if (!current_->attributes) {
                current_->attributes = unset_ == UnsetKeys::Kept
                                           ? styles_to_attributes(*current_->styles)
                                           : set_attributes(*current_->styles);
            }
            return *current_->attributes;
        }
        current_.reset();
        if (!ranges_) continue;
        if (const auto next = ranges_->next()) {
            current_ = Range{next->start, next->end, next->styles, std::nullopt};
        }
    }
}

// Gives one text chunk per call and steps over anchors, which still count one entity each. The
// whole chunk takes the attributes found at its first entity; unlike get_text_slice, it is not cut
// where a style range ends.
std::optional<StyledText> RichtextStyledIter::next() {
    while (at_ != end_) {
        const RichtextElem& elem = *at_;
        ++at_;
        const TextChunk* text = elem.as_text();
        if (text == nullptr) {
            ++index_;
            continue;
        }
        StyledText styled{text->text(), attributes_at(index_)};
        index_ += static_cast<uint64_t>(text->unicode_len());
        return styled;
    }
    return std::nullopt;
}

}  // namespace vorn::richtext
