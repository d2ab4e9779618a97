// Styles of a text: marking and unmarking ranges, attached through the transaction with the
// document's style configuration, detached on the handler's own state.
#include "vorn/common/fatal.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/text_state_access.h"
#include "vorn/handler/with_txn.h"

namespace vorn {

using richtext::PosUnit;
using text_access::attached_text_state;

namespace {

// A detached text's styles grow after their end.
constexpr TextStyleInfo kDetachedStyleInfo{0x84};

Result<void, VornError> check_mark_args(uint64_t start, uint64_t end, const VornValue& value) {
    if (start >= end) return std::unexpected(VornError::ArgErr{"Start must be less than end"});
    return check_value_has_no_container(value);
}

// The longest position a mark may end at: Utf16, Bytes and Entity count their own units,
// every other unit counts scalar values.
uint64_t mark_bound(const richtext::RichtextState& state, PosUnit unit) {
    return state.len(unit == PosUnit::Event ? PosUnit::Unicode : unit);
}

// Whether setting `key` to `value` over the entities of `range` would change nothing: the
// value holds everywhere, or a removal meets a key that is nowhere. A removal asks where the
// key's unmarks lie: a resting key must be woken first.
bool mark_changes_nothing(const richtext::RichtextState& state, const richtext::MarkRange& range,
                          std::string_view key, const VornValue& value) {
    const richtext::StyleRangeMap* ranges = state.style_ranges();
    if (!ranges || !ranges->has_style()) return value.is_null();
    if (range.elem) {
        if (range.elem->has_style_value(key, value)) return true;
        const auto found = range.elem->styles.find(key);
        return value.is_null() && (found == range.elem->styles.end() || found->second.empty());
    }
    if (ranges->range_has_value(range.start, range.end, key, value)) return true;
    // Only a removal asks whether the key is anywhere: a range piled with anchors is long.
    return value.is_null() && !ranges->has_key_in_range(range.start, range.end, key);
}

}  // namespace

Result<void, VornError> TextHandler::mark(uint64_t start, uint64_t end, std::string_view key,
                                          VornValue value, PosUnit unit) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return mark_detached(**detached, start, end, key, std::move(value), unit);
    return with_txn(std::get<AttachedHandler>(inner_).doc, [&](Transaction& txn) {
        return mark_with_txn(txn, start, end, key, std::move(value), unit);
    });
}

Result<void, VornError> TextHandler::unmark(uint64_t start, uint64_t end, std::string_view key,
                                            PosUnit unit) const {
    return mark(start, end, key, VornValue::null(), unit);
}

Result<void, VornError> TextHandler::mark_with_txn(Transaction& txn, uint64_t start, uint64_t end,
                                                   std::string_view key, VornValue value,
                                                   PosUnit unit) const {
    TRY(check_mark_args(start, end, value));
    const AttachedHandler* handler = TRY(inner_state());
    // A position inside a character has no insert position to anchor at.
    TRY(check_char_boundary(start, unit));
    TRY(check_char_boundary(end, unit));
    const InternalString style_key(key);
    richtext::MarkRange range;
    uint64_t event_start = 0;
    uint64_t event_end = 0;
    std::optional<TextStyleInfo> info;
    {
        auto state = handler->doc->state->lock();
        richtext::RichtextState& text_state = attached_text_state(*state, handler->idx);
        const uint64_t bound = mark_bound(text_state, unit);
        if (end > bound)
            return std::unexpected(out_of_bound(end, bound, "TextHandler::mark_with_txn"));
        event_start = text_state.index_to_event_index(start, unit);
        event_end = text_state.index_to_event_index(end, unit);
        if (value.is_null()) text_state.wake_if_resting(key);
        range = text_state.entity_range_for_mark(start, end, unit);
        if (mark_changes_nothing(text_state, range, key, value)) return {};
        info = handler->doc->config.text_styles->read(
            [&](const StyleConfigMap& config) { return config.get(style_key, value.is_null()); });
    }
    if (!info) return std::unexpected(VornError::StyleConfigMissing{style_key});
    TRY(txn.apply_local_op(
        *handler->doc, handler->idx,
        ListOpContent::StyleStart{static_cast<uint32_t>(range.start),
                                  static_cast<uint32_t>(range.end), style_key, value, *info},
        EventHint::Mark{static_cast<uint32_t>(event_start), static_cast<uint32_t>(event_end),
                        style_key, value}));
    return txn.apply_local_op(*handler->doc, handler->idx, ListOpContent::StyleEnd{},
                              EventHint::MarkEnd{});
}

Result<void, VornError> TextHandler::mark_detached(State& detached, uint64_t start, uint64_t end,
                                                   std::string_view key, VornValue value,
                                                   PosUnit unit) const {
    TRY(check_mark_args(start, end, value));
    TRY(check_char_boundary(start, unit));
    TRY(check_char_boundary(end, unit));
    std::lock_guard lock(detached.mutex);
    richtext::RichtextState& state = detached.value.text;
    const uint64_t bound = mark_bound(state, unit);
    if (end > bound) return std::unexpected(out_of_bound(end, bound, "TextHandler::mark"));
    if (value.is_null()) state.wake_if_resting(key);
    const richtext::MarkRange range = state.entity_range_for_mark(start, end, unit);
    if (mark_changes_nothing(state, range, key, value)) return {};
    // Ops of one key with equal ids would count as one, and a later unmark would be lost.
    const Lamport lamport = detached.value.styles_marked++;
    state.mark(range.start, range.end,
               std::make_shared<const richtext::StyleOp>(richtext::StyleOp{
                   lamport, 0, 0, InternalString(key), std::move(value), kDetachedStyleInfo}));
    return {};
}

}  // namespace vorn
