// The text deltas of a rich-text state: applying a diff while reporting it as an event delta,
// and the whole text as one delta.
#include <string>
#include <utility>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/state/richtext_state.h"
#include "vorn/state/richtext_style_starts.h"

namespace vorn {

namespace {

using richtext::PosUnit;
using richtext::RichtextDiff;
using richtext::RichtextDiffItem;
using richtext::RichtextElem;

TextMeta text_meta_of(const richtext::Attributes& attributes) {
    TextMeta meta;
    for (const auto& [key, value] : attributes)
        meta.map.emplace(key.str(), value);
    return meta;
}

// Both maps order keys by their text, so each key goes in at the end without a search.
TextMeta text_meta_of(const richtext::Styles& styles) {
    TextMeta meta;
    for (const auto& [key, ops] : styles)
        if (!ops.empty()) meta.map.emplace_hint(meta.map.end(), key.str(), ops.greatest().value);
    return meta;
}

// The value in force for each of `keys`, null where none is.
TextMeta text_meta_of(const richtext::Styles& styles, const HashSet<InternalString>& keys) {
    TextMeta meta;
    for (const InternalString& key : keys) {
        const auto found = styles.find(key);
        meta.map.emplace(key.str(), found == styles.end() || found->second.empty()
                                        ? VornValue::null()
                                        : found->second.greatest().value);
    }
    return meta;
}

// Turns rising entity indices into event indices.
class EventIndexCursor {
public:
    explicit EventIndexCursor(const richtext::RichtextState& state) : state_(state) {}

    uint64_t at(uint64_t entity) {
        if (started_ && entity == last_.entity) return last_.event;
        if (started_ && entity < last_.entity) {
            fatal("assertion failed: entity_index > last.entity_index");
        }
        started_ = true;
        last_ = AnchorIndex{entity, state_.index_to_event_index(entity, PosUnit::Entity)};
        return last_.event;
    }

private:
    const richtext::RichtextState& state_;
    bool started_ = false;
    AnchorIndex last_;
};

// The delta that gives the text of the entities [start, end) the styles now in force there,
// and takes the `removed` keys that are not among them away; with ChangedKeys, only the
// `removed` keys, as they now stand.
TextDeltaRope restyle_delta(const richtext::RichtextState& state, uint64_t start, uint64_t end,
                            uint64_t event_start, const HashSet<InternalString>& removed,
                            StyleReport report) {
    static const richtext::Styles kNoStyles;
    std::vector<richtext::StyleRangeMap::Piece> pieces{{&kNoStyles, start, end}};
    if (const richtext::StyleRangeMap* styles = state.style_ranges()) {
        pieces = styles->iter_range(start, end);
    }
    TextDeltaRope delta;
    delta.push_retain(event_start);
    EventIndexCursor events(state);
    for (const richtext::StyleRangeMap::Piece& piece : pieces) {
        const uint64_t from = events.at(piece.start);
        const uint64_t to = events.at(piece.end);
        // Anchors alone: a retain of no text, which the delta drops.
        if (from == to) continue;
        if (report == StyleReport::ChangedKeys) {
            delta.push_retain(to - from, text_meta_of(*piece.styles, removed));
            continue;
        }
        TextMeta meta = text_meta_of(*piece.styles);
        for (const InternalString& key : removed)
            meta.map.try_emplace(key.str(), VornValue::null());
        delta.push_retain(to - from, std::move(meta));
    }
    delta.trim_trailing_retains();
    return delta;
}

}  // namespace

TextDeltaRope RichtextState::apply_diff_and_convert(const RichtextDiff& diff, StyleReport report) {
    ++change_counter_;
    // Each style change is composed in as soon as it is known: each one gives the styles in
    // force at its time, so a later one must win over an earlier one where they overlap. They
    // reach no further than the place the diff has come to, so later edits append.
    TextDeltaRope answer;
    StyleStarts starts;
    uint64_t index = 0;  // entities
    const auto retain_to = [&](uint64_t to) {
        if (to > answer.data_len()) answer.push_retain(to - answer.data_len());
    };
    for (const RichtextDiffItem& item : diff) {
        if (const auto* retain = item.as_retain()) {
            index += retain->len;
            continue;
        }
        const auto* replace = item.as_replace();
        richtext::RichtextState& state = built();
        if (replace->delete_ > 0) {
            HashSet<InternalString> removed;
            const richtext::DrainResult drained = state.drain_by_entity_index(
                index, replace->delete_,
                [&](RichtextElem&& elem) { collect_removed_style_key(removed, std::move(elem)); });
            retain_to(drained.deleted_event.start);
            answer.push_delete(drained.deleted_event.end - drained.deleted_event.start);
            if (drained.styles_changed) {
                const auto [start, end] = drained.affected;
                if (start >= end) fatal("assertion failed: end > start");
                if (end > state.len(PosUnit::Entity)) {
                    fatal("assertion failed: end <= self.len_entity()");
                }
                answer.compose(restyle_delta(state, start, end, drained.affected_event.start,
                                             removed, report));
            }
        }
        const RichtextElem& value = replace->value;
        const richtext::StyleAnchor* anchor = value.as_anchor();
        if (anchor == nullptr) {
            const uint64_t chars = value.entity_len();
            if (chars == 0) continue;
            const richtext::InsertElemResult at = state.insert_elem_at_entity_index(index, value);
            retain_to(at.event_index);
            answer.push_insert(StringSlice::owned(value.as_text()->text().as_str()),
                               at.styles ? text_meta_of(*at.styles) : TextMeta{});
            index += chars;
            continue;
        }
        const uint64_t at = state.insert_elem_at_entity_index(index, value).event_index;
        retain_to(at);
        if (anchor->anchor_type == AnchorType::Start) {
            starts.record(anchor->style, {index, at});
            index += 1;
            continue;
        }
        ++change_counter_;
        // An End without a Start styles only itself.
        const AnchorIndex start =
            starts.take(state, anchor->style, index).value_or(AnchorIndex{index, at});
        state.annotate_style(start.entity, index + 1, anchor->style);
        const richtext::StyleRangeMap& ranges = *state.style_ranges();
        TextDeltaRope styled;
        styled.push_retain(start.event);
        EventIndexCursor events(state);
        const HashSet<InternalString> closed{anchor->style->key};
        // Only runs that hold text are reported: the anchors of earlier styles between them
        // may carry many keys each, and a retain of no text is dropped anyway.
        for (const richtext::StyleRangeMap::Piece& run :
             ranges.iter_range(start.entity, index + 1)) {
            const uint64_t from = events.at(run.start);
            const uint64_t to = events.at(run.end);
            if (from == to) continue;
            if (report == StyleReport::ChangedKeys) {
                styled.push_retain(to - from, text_meta_of(*run.styles, closed));
                continue;
            }
            // A key the style left in force nowhere rests, off the runs: it reads as unset.
            TextMeta meta = text_meta_of(*run.styles);
            meta.map.try_emplace(anchor->style->key.str(), VornValue::null());
            styled.push_retain(to - from, std::move(meta));
        }
        styled.trim_trailing_retains();
        answer.compose(styled);
        index += 1;
    }
    return answer;
}

TextDeltaRope RichtextState::to_diff() {
    TextDeltaRope delta;
    richtext::RichtextStyledIter iter = built().iter_with_styles();
    std::string text;
    TextMeta meta;
    const auto flush = [&] {
        if (!text.empty()) delta.push_insert(StringSlice::owned(text), std::move(meta));
        text.clear();
    };
    while (std::optional<richtext::StyledText> styled = iter.next()) {
        TextMeta next = text_meta_of(styled->attributes);
        if (!(next == meta)) {
            flush();
            meta = std::move(next);
        }
        text.append(styled->text.as_str());
    }
    flush();
    return delta;
}

}  // namespace vorn
