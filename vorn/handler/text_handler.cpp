/*
 * Measures, converts, inserts into and deletes from a text that is either detached, in a shared
 * state behind its own mutex, or attached, in the document's state and changed only by ops on a
 * transaction. Each call branches on which of the two `inner_` holds. An attached insert first
 * tries a path for text without style anchors, then a search that also finds the styles in force.
 * A delete is split into runs, taken from the back. The length, conversion and boundary helpers
 * lock the state themselves, so edits call them before taking a lock of their own.
 */
#include <cstring>
#include <limits>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/str_arena.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/text_state_access.h"
#include "vorn/handler/with_txn.h"
#include "vorn/state/richtext/richtext_anchors.h"

namespace vorn {

using richtext::PosUnit;

TextHandler::TextHandler(AttachedHandler attached) : inner_(std::move(attached)) {}
// Handlers copied from this one share the state, so an edit through one shows in the others; that
// is also why the editing methods can be const.
TextHandler::TextHandler(std::shared_ptr<State> state) : inner_(std::move(state)) {}

namespace {

using text_access::attached_text;
using text_access::attached_text_state;

// The op and the event hint that delete one run, whose text starts at `event_pos`.
std::pair<DeleteSpanWithId, EventHint::DeleteText> delete_of_run(
    const richtext::EntityRangeWithId& run, uint64_t event_pos) {
    // The op speaks in entity positions and the hint in event positions, and the two drift apart
    // once style anchors, which take up entities but no events, come before the run. A run over
    // entities 5 to 8 whose text starts at event 4 gives the op span (5, 3) and the hint span (4,
    // 3).
    const uint64_t entity_len = run.entity_end - run.entity_start;
    return {DeleteSpanWithId{ID{run.peer, run.counter},
                             DeleteSpan{static_cast<int64_t>(run.entity_start),
                                        static_cast<int64_t>(entity_len)}},
            EventHint::DeleteText{entity_len, DeleteSpan{static_cast<int64_t>(event_pos),
                                                         static_cast<int64_t>(run.len)}}};
}

// Event positions count scalar values, so a conversion between these two units needs no lookup.
bool counts_like_unicode(PosUnit unit) {
    return unit == PosUnit::Unicode || unit == PosUnit::Event;
}

// `index` in `from` to `to` within one state; neither unit is Entity.
std::optional<uint64_t> convert_in_state(const richtext::RichtextState& state, uint64_t index,
                                         PosUnit from, PosUnit to) {
    // An index equal to the length passes, since the end of the text is a position too.
    if (index > state.len(from)) return std::nullopt;
    // Conversions go through the event index: `from` to event, then event to `to`. With the text
    // "éa", byte 2 becomes event 1, which is UTF-16 index 1.
    const uint64_t event = from == PosUnit::Event ? index : state.index_to_event_index(index, from);
    if (counts_like_unicode(to)) return event;
    if (event > state.len(PosUnit::Unicode)) return std::nullopt;
    return state.event_index_to_unit(event, to);
}

ArenaTextSlice standalone_slice(std::string_view text) {
    auto block = TextBlock::made(text.size());
    // An empty view may hold a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!text.empty()) std::memcpy(block->data(), text.data(), text.size());
    return ArenaTextSlice(std::move(block), 0, static_cast<uint32_t>(text.size()));
}

// A sum that overflows becomes the largest value, so the callers' comparison with the text length
// refuses it instead of seeing a small wrapped end.
uint64_t saturating_end(uint64_t pos, uint64_t len) {
    uint64_t end = 0;
    if (__builtin_add_overflow(pos, len, &end)) return std::numeric_limits<uint64_t>::max();
    return end;
}

// Scalar values: the bytes that do not continue a character.
uint32_t scalar_count(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx. For "aé", the bytes 61 C3 A9, the first two are
    // counted and A9 is not, which gives 2.
    uint32_t count = 0;
    for (const char byte : text)
        if ((static_cast<uint8_t>(byte) & 0xC0) != 0x80) ++count;
    return count;
}

// The styles text inserted at entity `index` takes: those of the range around it, or at a range
// boundary the ops both neighbours carry.
richtext::Styles styles_at_insert(const richtext::RichtextState& state, uint64_t index) {
    const richtext::StyleRangeMap* ranges = state.style_ranges();
    // At index 0 there is no entity to the left to take styles from, and `index - 1` below would
    // wrap.
    if (!ranges || !ranges->has_style() || index == 0) return {};
    // The two entities around the insert position, `index - 1` and `index`, decide the styles.
    // They lie in one piece or in two neighbouring ones.
    const std::vector<richtext::StyleRangeMap::Piece> pieces =
        ranges->iter_range(index - 1, index + 1);
    if (pieces.empty()) return {};
    const richtext::StyleRangeMap::Piece& before = pieces.front();
    // The piece that holds the left entity reaches past `index`, so the insert falls inside it and
    // takes all its styles. With a piece over 2 to 6, index 4 ends here, while index 6 goes on to
    // the comparison with the next piece.
    if (before.end > index) return *before.styles;
    // Nothing follows on the right, so there is no second neighbour to share a style with.
    if (pieces.size() < 2) return {};
    richtext::Styles shared;
    for (const auto& [key, ops] : *before.styles) {
        const auto next = pieces[1].styles->find(key);
        if (next == pieces[1].styles->end()) continue;
        // Having the same key on both sides is not enough: only style ops present in both sets
        // carry over. Two separate marks of one key that meet at `index` share no op, so the key
        // is left out.
        richtext::StyleSet common = ops.common_with(next->second);
        if (!common.empty()) shared.emplace(key, std::move(common));
    }
    return shared;
}

// Null values are kept here, unlike in `delta_attributes`, so the event hint carries the styles in
// force as they were found.
StyleMap style_map_of(const richtext::Attributes& attributes) {
    StyleMap out;
    for (const auto& [key, value] : attributes)
        out.emplace(key.str(), value);
    return out;
}

// What must be set over text that took `in_force` so that it carries exactly `wanted`.
std::vector<StyleOverride> overrides_for(const richtext::Attributes& in_force,
                                         const StyleMap& wanted) {
    std::vector<StyleOverride> out;
    // Two passes cover both directions: the first drops or corrects what the place gave, the
    // second adds what it did not. With {bold: true, link: x} in force and {bold: true, color:
    // red} wanted, the answer is link null and color red; bold already matches and is left out.
    for (const auto& [key, value] : in_force) {
        const auto found = wanted.find(key.as_str());
        if (found == wanted.end()) {
            out.push_back({key, VornValue::null()});
        } else if (!(found->second == value)) {
            out.push_back({key, found->second});
        }
    }
    for (const auto& [key, value] : wanted)
        if (!in_force.contains(InternalString(key))) out.push_back({InternalString(key), value});
    return out;
}

}  // namespace

TextHandler TextHandler::new_detached() {
    return TextHandler(std::make_shared<State>());
}

// A detached text has no id of its own. The placeholder is made from the container type alone, so
// it cannot be used to tell detached texts apart.
ContainerID TextHandler::id() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached->id;
    return detached_placeholder_id(ContainerType::Text);
}

// The pointer points into this handler and is valid only as long as the handler lives and is not
// assigned to.
Result<const AttachedHandler*, VornError> TextHandler::inner_state() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached;
    return std::unexpected(VornError::MisuseDetachedContainer{"inner_state"});
}

uint64_t TextHandler::len() const {
    return len_in_unit(PosUnit::Unicode);
}

uint64_t TextHandler::len_in_unit(PosUnit unit) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return (*detached)->value.text.len(unit);
    }
    const AttachedHandler& text = std::get<AttachedHandler>(inner_);
    // The state lock is a temporary that lasts until the end of this statement, so the length may
    // be outdated once another thread edits the text.
    return text.doc->state->lock()->text_len_of(text.idx, unit);
}

std::optional<uint64_t> TextHandler::convert_pos(uint64_t index, PosUnit from, PosUnit to) const {
    // The same unit returns the index unchecked, even past the end of the text; a caller that
    // needs the bound must test it itself.
    if (from == to) return index;
    if (from == PosUnit::Entity || to == PosUnit::Entity) return std::nullopt;
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return convert_in_state((*detached)->value.text, index, from, to);
    }
    const AttachedHandler& text = std::get<AttachedHandler>(inner_);
    auto state = text.doc->state->lock();
    return convert_in_state(attached_text_state(*state, text.idx), index, from, to);
}

Result<void, VornError> TextHandler::check_char_boundary(uint64_t pos, PosUnit unit) const {
    // Only these two units can point inside a character, so the others pass without a lock.
    if (unit != PosUnit::Bytes && unit != PosUnit::Utf16) return {};
    const VornError inside = unit == PosUnit::Bytes
                                 ? VornError(VornError::UTF8InUnicodeCodePoint{pos})
                                 : VornError(VornError::UTF16InUnicodeCodePoint{pos});
    const uint64_t len = len_in_unit(unit);
    // With as many units as scalar values, no character can be wider than one unit, and the round
    // trip below can be skipped.
    if (pos > len) return {};
    // Equal lengths: every character is one unit wide.
    if (len == this->len()) return {};
    // Converting to Unicode and back finds positions inside a character, because such a position
    // is rounded down to the boundary before it. In "é", byte 1 becomes Unicode 0 and comes back
    // as byte 0, which differs from 1, so it fails; byte 2 comes back as 2 and passes.
    const std::optional<uint64_t> unicode = convert_pos(pos, unit, PosUnit::Unicode);
    if (!unicode) return std::unexpected(inside);
    const std::optional<uint64_t> back = convert_pos(*unicode, PosUnit::Unicode, unit);
    if (back != pos) return std::unexpected(inside);
    return {};
}

Result<void, VornError> TextHandler::insert(uint64_t pos, std::string_view text,
                                            PosUnit unit) const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    // An attached empty insert does not open a transaction; it goes on to the position checks
    // below and returns before `detached`, which is null for it, is dereferenced.
    if (!detached && !text.empty()) {
        return with_txn(std::get<AttachedHandler>(inner_).doc,
                        [&](Transaction& txn) { return insert_with_txn(txn, pos, text, unit); });
    }
    const uint64_t len = len_in_unit(unit);
    if (len < pos) return std::unexpected(out_of_bound(pos, len, "TextHandler::insert"));
    TRY(check_char_boundary(pos, unit));
    // An empty chunk would be a broken element; it changes nothing anyway.
    if (text.empty()) return {};
    // Locked only now, since the length and boundary checks above take the same mutex themselves.
    std::lock_guard lock((*detached)->mutex);
    richtext::RichtextState& state = (*detached)->value.text;
    // The position is turned into an entity index because anchors of detached styles also occupy
    // places in the sequence.
    const uint64_t entity_index = state.find_text_insert_pos(pos, unit).entity_index;
    // No transaction hands out ids here, so each detached insert gets this same fixed id. The ids
    // a copy receives come from the transaction used in `attach`.
    state.insert_at_entity_index(entity_index, standalone_slice(text),
                                 IdFull{std::numeric_limits<PeerID>::max(), 0, 0});
    return {};
}

namespace {

// Unstyled text typed in Unicode positions into a text without style anchors: entity and
// event indices are the position. Anchors stay where their styles' text was deleted or came in
// from other peers, with or without styles in force. False, with nothing recorded, for a text
// that has them.
Result<bool, VornError> insert_into_plain_text(const TextHandler& handler, Transaction& txn,
                                               uint64_t pos, std::string_view text) {
    const AttachedHandler* attached = TRY(handler.inner_state());
    // One set of locks spans the test for anchors, the bounds check and the op, so the length that
    // was checked is the one the op is applied to.
    Transaction::OpLocks locks = Transaction::lock_for_ops(*attached->doc);
    RichtextState& text_container = attached_text(*locks.state, attached->idx);
    const std::optional<uint64_t> plain = text_container.plain_len();
    // Returned before anything is recorded, so the caller can go on with `insert_by_search` for
    // the same arguments.
    if (!plain) return false;
    const uint64_t len = *plain;
    if (pos > len)
        return std::unexpected(
            out_of_bound(pos, len, "TextHandler::insert_with_txn_and_attr unstyled"));
    const uint32_t chars = scalar_count(text);
    const auto at = static_cast<uint32_t>(pos);
    // The position serves both as the op's entity index and as the hint's event index, which holds
    // only while there are no anchors. The style map is empty for the same reason.
    TRY(txn.apply_local_text_insert(locks, attached->idx, text_container, text, chars, at,
                                    EventHint::InsertText{at, chars, chars, {}}));
    return true;
}

// Any text at any position in any unit: the entity index and the styles in force found by a
// search, the overrides that make the text carry exactly `attributes` when given.
Result<std::vector<StyleOverride>, VornError> insert_by_search(const TextHandler& handler,
                                                               Transaction& txn, uint64_t pos,
                                                               std::string_view text,
                                                               const StyleMap* attributes,
                                                               PosUnit unit) {
    // These checks each lock the state on their own and so come before the lock taken in the block
    // below.
    const uint64_t len = handler.len_in_unit(unit);
    if (pos > len)
        return std::unexpected(out_of_bound(pos, len, "TextHandler::insert_with_txn_and_attr"));
    TRY(handler.check_char_boundary(pos, unit));
    const AttachedHandler* attached = TRY(handler.inner_state());
    uint64_t entity_index = 0;
    uint64_t event_pos = 0;
    richtext::Attributes in_force;
    {
        // This lock ends with the block, before `apply_local_op`, which is given the document and
        // not a lock already held. What is needed later is copied out into the locals above.
        auto state = attached->doc->state->lock();
        richtext::RichtextState& text_state = attached_text_state(*state, attached->idx);
        const richtext::InsertPos at = text_state.find_text_insert_pos(pos, unit);
        entity_index = at.entity_index;
        // A position given in events is already the one the hint needs. For other units it is read
        // back from the cursor the search found, and without a cursor it stays 0.
        if (unit == PosUnit::Event) {
            event_pos = pos;
        } else if (at.cursor) {
            event_pos = text_state.cursor_to_index(*at.cursor, PosUnit::Event);
        }
        // The styles depend on the chosen entity index and not just on the text position: several
        // entity indices can share one text position when anchors lie between two characters.
        in_force = richtext::styles_to_attributes(styles_at_insert(text_state, entity_index));
    }
    std::vector<StyleOverride> overrides;
    // A null `attributes` means the text keeps what its place gives it, so there are no overrides.
    // An empty map is different: it turns each style in force into a null override.
    if (attributes) overrides = overrides_for(in_force, *attributes);
    const uint32_t chars = scalar_count(text);
    // The op itself carries no styles. The hint reports those in force, and the returned overrides
    // have to be marked by the caller, as `apply_delta_with_txn` does.
    TRY(txn.apply_local_op(
        *attached->doc, attached->idx,
        LocalOpContent::InsertText{std::string(text), chars, static_cast<uint32_t>(entity_index)},
        EventHint::InsertText{static_cast<uint32_t>(event_pos), chars, chars,
                              style_map_of(in_force)}));
    return overrides;
}

}  // namespace

Result<void, VornError> TextHandler::insert_with_txn(Transaction& txn, uint64_t pos,
                                                     std::string_view text, PosUnit unit) const {
    if (text.empty()) return {};
    // False from the plain path means the text has anchors and falls through to the search. An
    // error, such as a position out of bounds, is returned and not retried.
    if (unit == PosUnit::Unicode && TRY(insert_into_plain_text(*this, txn, pos, text))) return {};
    TRY(insert_by_search(*this, txn, pos, text, nullptr, unit));
    return {};
}

Result<std::vector<StyleOverride>, VornError> TextHandler::insert_with_txn_and_attr(
    Transaction& txn, uint64_t pos, std::string_view text, const StyleMap* attributes,
    PosUnit unit) const {
    if (text.empty()) return std::vector<StyleOverride>{};
    // The plain path knows nothing of overrides, so it is open only to calls that ask for no exact
    // styles.
    if (!attributes && unit == PosUnit::Unicode &&
        TRY(insert_into_plain_text(*this, txn, pos, text)))
        return std::vector<StyleOverride>{};
    return insert_by_search(*this, txn, pos, text, attributes, unit);
}

Result<void, VornError> TextHandler::check_delete(uint64_t pos, uint64_t len, PosUnit unit) const {
    // Checking the end is enough for the bounds, since `pos` cannot lie beyond it. For a length of
    // 5, `pos` 3 with `len` 4 is refused with end 7.
    const uint64_t end = saturating_end(pos, len);
    const uint64_t current = len_in_unit(unit);
    if (end > current) return std::unexpected(out_of_bound(end, current, "TextHandler::delete"));
    TRY(check_char_boundary(pos, unit));
    TRY(check_char_boundary(end, unit));
    return {};
}

Result<void, VornError> TextHandler::delete_(uint64_t pos, uint64_t len, PosUnit unit) const {
    if (len == 0) return {};
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    if (!detached) {
        const VornDoc& doc = std::get<AttachedHandler>(inner_).doc;
        // With a transaction open the edit checks the range itself; without one the range is
        // checked before opening one, since that may be refused. A thread that holds the slot
        // already is refused by with_txn.
        if (!doc->txn->held_by_this_thread()) {
            if (auto slot = doc->txn->lock(); *slot) return delete_with_txn(**slot, pos, len, unit);
        }
        TRY(check_delete(pos, len, unit));
        return with_txn(doc,
                        [&](Transaction& txn) { return delete_with_txn(txn, pos, len, unit); });
    }
    // Runs before the mutex is taken, because the check locks it itself.
    TRY(check_delete(pos, len, unit));
    std::lock_guard lock((*detached)->mutex);
    richtext::RichtextState& state = (*detached)->value.text;
    const std::vector<richtext::EntityRangeWithId> ranges =
        state.entity_ranges_for_text_range(pos, len, unit);
    // Draining from the back keeps the earlier entity ranges valid. With ranges 1 to 3 and 5 to 8,
    // draining the first would move the second to 3 to 6. The gap between ranges is left in place,
    // so anchors survive.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
        state.drain_by_entity_index(range->entity_start, range->entity_end - range->entity_start);
    return {};
}

Result<void, VornError> TextHandler::delete_with_txn(Transaction& txn, uint64_t pos, uint64_t len,
                                                     PosUnit unit) const {
    if (len == 0) return {};
    // A range in characters of an attached text is checked under the lock the edit takes;
    // positions in Bytes and UTF-16 must also fall on character boundaries.
    const bool by_chars = unit != PosUnit::Bytes && unit != PosUnit::Utf16 &&
                          std::holds_alternative<AttachedHandler>(inner_);
    // For Bytes and UTF-16, and for a detached handler, the check locks the state itself, so it
    // must come before `lock_for_ops`.
    if (!by_chars) TRY(check_delete(pos, len, unit));
    const AttachedHandler* handler = TRY(inner_state());
    uint64_t event_end = 0;
    std::vector<richtext::EntityRangeWithId> ranges;
    Transaction::OpLocks locks = Transaction::lock_for_ops(*handler->doc);
    {
        RichtextState& text_container = attached_text(*locks.state, handler->idx);
        richtext::RichtextState& text_state = text_container.built();
        if (by_chars) {
            const uint64_t end = saturating_end(pos, len);
            const uint64_t current = text_state.len(unit);
            if (end > current)
                return std::unexpected(out_of_bound(end, current, "TextHandler::delete"));
        }
        uint64_t event_start = pos;
        // Cannot overflow: the range was checked against the text length with a saturated end,
        // here or in `check_delete`.
        event_end = pos + len;
        // Without anchors a Unicode position is the event position.
        if (unit != PosUnit::Unicode || richtext::has_anchors(text_state)) {
            event_start = text_state.index_to_event_index(pos, unit);
            event_end = text_state.index_to_event_index(pos + len, unit);
        }
        // Characters typed in one go, deleted next to where the last edit left the leaf cache:
        // one run, one op.
        if (unit == PosUnit::Unicode) {
            // Answers only when the whole range lies in one cached run; otherwise the general
            // lookup below splits the range.
            if (const std::optional<richtext::EntityRangeWithId> run =
                    text_state.entity_range_in_cached_text(event_start, event_end - event_start,
                                                           PosUnit::Event)) {
                auto [span, hint] = delete_of_run(*run, event_start);
                return txn.apply_local_text_delete(locks, handler->idx, text_container, span,
                                                   std::move(hint));
            }
        }
        // The range is in event positions by now, whatever unit the caller used.
        ranges = text_state.entity_ranges_for_text_range(event_start, event_end - event_start,
                                                         PosUnit::Event);
    }
    // The last run first, so that the entity positions of the earlier runs stand.
    uint64_t event_pos = event_end;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        // Walking back from the end gives the event start of each run. Deleting events 4 to 9 as
        // runs of 3 and 2 handles the second run at 9 - 2 = 7 and then the first at 7 - 3 = 4.
        event_pos -= range->len;
        auto [span, hint] = delete_of_run(*range, event_pos);
        TRY(txn.apply_local_op(locks, handler->idx, ListOpContent::Delete{span}, std::move(hint)));
    }
    return {};
}

VornValue TextHandler::get_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        std::string out;
        (*detached)->value.text.write_text([&](std::string_view part) -> Result<void, VornError> {
            out.append(part);
            return {};
        });
        return VornValue::from_str(std::move(out));
    }
    const AttachedHandler& text = std::get<AttachedHandler>(inner_);
    auto state = text.doc->state->lock();
    // A missing value reads as an empty string, while one that fails to decode is fatal, because
    // this method has no way to return an error.
    Result<std::optional<VornValue>, VornError> value = state->store().try_get_value(text.idx);
    if (!value) fatal("a stored text state should decode");
    return value->value_or(VornValue::from_str(""));
}

namespace text_access {

// The reference points into the state behind the caller's lock and must not be used after that
// lock is released. A failed decode or a container of another type ends in `fatal`, not in an
// error to handle.
RichtextState& attached_text(DocState& state, ContainerIdx idx) {
    Result<ContainerState*, VornError> found = state.store().with_state_mut(idx);
    if (!found) fatal("a stored text state should decode");
    RichtextState* text = (*found)->get<RichtextState>();
    if (!text) fatal("a text handler's container should hold a text state");
    return *text;
}

// Goes through `built()`, so readers that can work on the text as it is held, such as
// `shows_each`, use `attached_text` instead.
richtext::RichtextState& attached_text_state(DocState& state, ContainerIdx idx) {
    return attached_text(state, idx).built();
}

}  // namespace text_access

void debug_fmt(DebugOut& out, const TextHandler& handler) {
    if (const auto* attached = std::get_if<AttachedHandler>(&handler.inner_)) {
        out.write("TextHandler(").value(attached->id).write(")");
    } else {
        out.write("TextHandler(Unattached)");
    }
}

}  // namespace vorn
