// A text as styled runs and deltas: slices, the whole text, applying a delta through the
// transaction, copying a text into a new container, stable cursors and the ids it shows.
#include <algorithm>
#include <limits>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/text_shown_ids.h"
#include "vorn/handler/text_state_access.h"
#include "vorn/handler/with_txn.h"

namespace vorn {

using richtext::PosUnit;
using text_access::attached_text_state;

namespace text_access {

// A null value stands for a removed style and is left out. A map with nothing else in it becomes
// nullopt, not an empty map, so that {bold: null} compares equal to unstyled text when runs are
// joined.
std::optional<StyleMap> delta_attributes(const richtext::Attributes& attributes) {
    StyleMap out;
    for (const auto& [key, value] : attributes)
        if (!value.is_null()) out.emplace(key.str(), value);
    if (out.empty()) return std::nullopt;
    return out;
}

std::vector<TextDeltaInsert> styled_runs(const richtext::RichtextState& state) {
    std::vector<TextDeltaInsert> runs;
    richtext::RichtextStyledIter iter = state.iter_with_styles(richtext::UnsetKeys::Skipped);
    while (std::optional<richtext::StyledText> styled = iter.next()) {
        // An empty piece would otherwise become an insert without text.
        if (styled->text.empty()) continue;
        std::optional<StyleMap> attributes = delta_attributes(styled->attributes);
        // Pieces can be split for reasons a reader does not see, such as a null style on one side.
        // Comparing the cleaned attributes joins them: "ab" and "cd", both with {bold: true},
        // become one run "abcd".
        if (!runs.empty() && runs.back().attributes == attributes) {
            runs.back().insert.append(styled->text.as_str());
        } else {
            runs.push_back({std::string(styled->text.as_str()), std::move(attributes)});
        }
    }
    return runs;
}

}  // namespace text_access

namespace {

// Collected while a delta's text is applied, styled afterwards.
struct StyledRange {
    StyleMap attributes;
    // Half-open range in event positions of the edited text. It stays right while later items are
    // applied, because those change the text only at or after `end`.
    uint64_t start = 0;
    uint64_t end = 0;
};

// Takes the runs by value and moves each string on, so the text is not copied a second time.
std::vector<TextDelta> as_delta(std::vector<TextDeltaInsert> runs) {
    std::vector<TextDelta> out;
    out.reserve(runs.size());
    for (TextDeltaInsert& run : runs)
        out.emplace_back(std::move(run));
    return out;
}

}  // namespace

Result<std::vector<TextDelta>, VornError> TextHandler::slice(uint64_t start, uint64_t end,
                                                             PosUnit unit) const {
    if (end < start) return std::unexpected(VornError::EndIndexLessThanStartIndex{start, end});
    // An empty range succeeds before the bounds check, even past the end of the text.
    if (start == end) return std::vector<TextDelta>{};
    // The length and boundary checks lock the state themselves and are therefore done before the
    // read takes its lock.
    const uint64_t len = len_in_unit(unit);
    if (end > len) return std::unexpected(out_of_bound(end, len, "TextHandler::slice"));
    TRY(check_char_boundary(start, unit));
    TRY(check_char_boundary(end, unit));
    const auto read = [&](const richtext::RichtextState& state) {
        return state.get_text_slice(start, end, unit);
    };
    std::vector<richtext::TextSliceRun> runs;
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        runs = TRY(read((*detached)->value.text));
    } else {
        const AttachedHandler& text = std::get<AttachedHandler>(inner_);
        auto state = text.doc->state->lock();
        runs = TRY(read(attached_text_state(*state, text.idx)));
    }
    // The runs are passed on as `get_text_slice` cut them; unlike in `styled_runs`, neighbours
    // with equal attributes are not joined here.
    std::vector<TextDelta> out;
    out.reserve(runs.size());
    for (richtext::TextSliceRun& run : runs)
        out.emplace_back(
            TextDeltaInsert{std::move(run.text), text_access::delta_attributes(run.attributes)});
    return out;
}

std::vector<TextDelta> TextHandler::to_delta() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return as_delta(text_access::styled_runs((*detached)->value.text));
    }
    const AttachedHandler& text = std::get<AttachedHandler>(inner_);
    auto state = text.doc->state->lock();
    // No stored text state gives an empty delta and is not an error.
    RichtextState* stored = text_access::stored_text(*state, text.idx);
    if (!stored) return {};
    return text_access::delta_as_held(*stored);
}

VornValue TextHandler::get_delta() const {
    std::vector<VornValue> items;
    for (const TextDelta& item : to_delta()) {
        // Relies on `to_delta` yielding inserts alone; a retain or delete here would make std::get
        // throw.
        const TextDeltaInsert& run = std::get<TextDeltaInsert>(item);
        ValueMap map;
        map.emplace("insert", VornValue::from_str(run.insert));
        if (run.attributes) {
            ValueMap attributes;
            for (const auto& [key, value] : *run.attributes)
                attributes.emplace(key, value);
            map.emplace("attributes", VornValue::from_map(std::move(attributes)));
        }
        items.push_back(VornValue::from_map(std::move(map)));
    }
    return VornValue::from_list(std::move(items));
}

Result<void, VornError> TextHandler::apply_delta(std::span<const TextDelta> delta) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return std::unexpected(
            VornError::NotImplemented{"`apply_delta` on a detached text container"});
    }
    return with_txn(std::get<AttachedHandler>(inner_).doc,
                    [&](Transaction& txn) { return apply_delta_with_txn(txn, delta); });
}

Result<void, VornError> TextHandler::apply_delta_with_txn(Transaction& txn,
                                                          std::span<const TextDelta> delta) const {
    const AttachedHandler* handler = TRY(inner_state());
    std::vector<StyledRange> styled;
    // Position in the text as edited so far. On "hello world", retain 2, insert "ab", delete 3
    // moves it from 0 to 2 to 4, and the delete then takes events 4 to 7 and leaves it at 4.
    uint64_t pos = 0;
    // Lengths come from the caller and may be huge. A sum that wrapped would point back into the
    // text, so it is refused as out of bounds.
    const auto advance = [&](uint64_t n) -> Result<uint64_t, VornError> {
        uint64_t end = 0;
        if (__builtin_add_overflow(pos, n, &end))
            return std::unexpected(out_of_bound(std::numeric_limits<uint64_t>::max(), len(),
                                                "TextHandler::apply_delta_with_txn"));
        return end;
    };
    for (const TextDelta& item : delta) {
        if (const auto* retain = std::get_if<TextDeltaRetain>(&item)) {
            const uint64_t end = TRY(advance(retain->retain));
            if (retain->attributes && !retain->attributes->empty())
                styled.push_back({*retain->attributes, pos, end});
            pos = end;
        } else if (const auto* insert = std::get_if<TextDeltaInsert>(&item)) {
            const uint64_t chars = StringSlice::owned(insert->insert).char_len();
            // Nothing is inserted, so there is neither a range to style nor a step forward.
            if (chars == 0) continue;
            const uint64_t end = TRY(advance(chars));
            static const StyleMap kNoAttributes;
            // Missing attributes are passed as an empty map, not as null. Null would let the text
            // keep the styles of its surroundings, while the empty map returns a null override for
            // each of them, so the insert ends up unstyled.
            const std::vector<StyleOverride> overrides = TRY(insert_with_txn_and_attr(
                txn, pos, insert->insert,
                insert->attributes ? &*insert->attributes : &kNoAttributes, PosUnit::Event));
            StyleMap attributes;
            for (const StyleOverride& style : overrides)
                attributes.insert_or_assign(style.key.str(), style.value);
            // Only the differences from the styles already in force are kept, so a style the text
            // took from its place is not marked a second time.
            styled.push_back({std::move(attributes), pos, end});
            pos = end;
        } else {
            // `pos` stays put, since the text after the removed stretch moves up to it.
            TRY(delete_with_txn(txn, pos, std::get<TextDeltaDelete>(item).delete_, PosUnit::Event));
        }
    }

    // Read once after all text items are applied. Marking adds anchors but no characters, so only
    // the newline below changes the length.
    uint64_t len = handler->doc->state->lock()->text_unicode_len_of(handler->idx);
    for (const StyledRange& range : styled) {
        if (range.start > len) {
            // Padding up to a far-away retain would grow the text without bound on a
            // peer's word; only the place right at the end may take one newline.
            return std::unexpected(
                out_of_bound(range.start, len, "TextHandler::apply_delta_with_txn styling"));
        }
        if (range.start == len) {
            // A styled retain that starts right at the end has no character to carry its style, so
            // it gets one. On "abc", retain 3 followed by a bold retain 1 gives the range 3 to 4;
            // the newline goes in at 3, the length becomes 4 and the mark covers it.
            TRY(insert_with_txn_and_attr(txn, len, "\n", nullptr, PosUnit::Event));
            len = range.start + 1;
        }
        for (const auto& [key, value] : range.attributes)
            TRY(mark_with_txn(txn, range.start, range.end, key, value, PosUnit::Event));
    }
    return {};
}

std::optional<Cursor> TextHandler::get_cursor(uint64_t pos, Side side, bool event_unit) const {
    const auto* text = std::get_if<AttachedHandler>(&inner_);
    if (!text) return std::nullopt;
    const PosUnit unit = event_unit ? PosUnit::Event : PosUnit::Unicode;
    uint64_t len = 0;
    std::optional<ID> element;
    {
        auto state = text->doc->state->lock();
        const richtext::RichtextState& text_state = attached_text_state(*state, text->idx);
        len = text_state.len(PosUnit::Unicode);
        // At or past the end there is no character to hold on to, so `element` stays empty and
        // `cursor_at` works from the length.
        if (pos < len) element = text_state.id_at_text_pos(pos, unit);
    }
    return cursor_at(text->id, pos, side, len, element);
}

std::vector<ID> TextHandler::ids_in(uint64_t pos, uint64_t count) const {
    std::vector<ID> ids;
    const auto* text = std::get_if<AttachedHandler>(&inner_);
    if (!text) return ids;
    auto state = text->doc->state->lock();
    const richtext::RichtextState& text_state = attached_text_state(*state, text->idx);
    const uint64_t len = text_state.len(PosUnit::Unicode);
    if (pos >= len) return ids;
    // Compared with what is left, not by adding to `pos`, so a huge count cannot overflow. With 10
    // characters, `pos` 8 and count 5 give 2.
    count = std::min(count, len - pos);
    ids.reserve(count);
    // Characters in a run have consecutive counters, so a run starting at counter 7 with length 3
    // yields 7, 8 and 9. The ids follow text order, which need not be id order.
    for (const auto& run : text_state.entity_ranges_for_text_range(pos, count, PosUnit::Unicode)) {
        for (uint64_t i = 0; i < run.len; ++i)
            ids.push_back(ID{run.peer, run.counter + static_cast<Counter>(i)});
    }
    return ids;
}

// Answers slot by slot in the order of `ids`, and all false for a detached text. The ids are
// sorted once and each text run looks up its own range among them, which avoids a search of the
// text per id.
std::vector<bool> shows_each(const TextHandler& text, std::span<const ID> ids) {
    std::vector<bool> shown(ids.size(), false);
    const auto attached = text.inner_state();
    if (!attached || ids.empty()) return shown;
    // The sought ids in order, each with its slot, for a range lookup per run.
    std::vector<std::pair<ID, size_t>> sought;
    sought.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        sought.emplace_back(ids[i], i);
    std::ranges::sort(sought);
    // Counts the slots still unanswered, so the walk can stop as soon as each one is found.
    size_t left = ids.size();
    auto state = (*attached)->doc->state->lock();
    // Reads the text through `inner()`, without asking for the built state that position lookups
    // need.
    const richtext::LazyRichtextState& held =
        text_access::attached_text(*state, (*attached)->idx).inner();
    held.for_each_elem([&](const richtext::RichtextElem& elem) {
        const richtext::TextChunk* run = elem.as_text();
        // True means carry on: an element that is not text shows no characters.
        if (!run) return true;
        const ID first = run->id().id();
        // Widened to 64 bits so that the end of a run near the largest counter does not overflow.
        const int64_t end = int64_t{first.counter} + int64_t{run->unicode_len()};
        // Slot 0 sorts before any other slot of the same id, so the search lands on the first of
        // several equal ids. For a run of counters 5 to 8 and sought counters 4, 6, 6 and 9 of
        // that peer, it starts at the first 6, marks both and stops at 9.
        for (auto at = std::ranges::lower_bound(sought, std::pair(first, size_t{0}));
             at != sought.end() && at->first.peer == first.peer && at->first.counter < end; ++at) {
            shown[at->second] = true;
            --left;
        }
        return left > 0;
    });
    return shown;
}

Result<TextHandler, VornError> TextHandler::attach(Transaction& txn,
                                                   const AttachedHandler& target) const {
    const TextHandler copy(target);
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        // Held during the whole copy, so the content cannot change midway. The copy works on
        // `target`, an attached text, and does not need this mutex.
        std::lock_guard lock((*detached)->mutex);
        const std::vector<TextDelta> content =
            as_delta(text_access::styled_runs((*detached)->value.text));
        // The detached state notes its target only after the content has been applied; if that
        // fails, it stays as it was. This handler itself remains detached, and the returned one is
        // the attached copy.
        TRY(copy.apply_delta_with_txn(txn, content));
        (*detached)->attached = target;
        return copy;
    }
    // `to_delta` returns its own copy and has released the state lock by the time the delta is
    // applied, which takes that lock again.
    TRY(copy.apply_delta_with_txn(txn, to_delta()));
    return copy;
}

}  // namespace vorn
