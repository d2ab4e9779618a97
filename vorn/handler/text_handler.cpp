#include <cstring>
#include <limits>

#include "vorn/common/fatal.h"
#include "vorn/common/str_arena.h"
#include "vorn/handler/handler.h"

namespace vorn {

using richtext::PosUnit;

TextHandler::TextHandler(AttachedHandler attached) : inner_(std::move(attached)) {}
TextHandler::TextHandler(std::shared_ptr<State> state) : inner_(std::move(state)) {}

namespace {

VornError out_of_bound(uint64_t pos, uint64_t len, const char* where) {
    return VornError::OutOfBound{pos, len, std::string("Position: ") + where};
}

bool counts_like_unicode(PosUnit unit) {
    return unit == PosUnit::Unicode || unit == PosUnit::Event;
}

// `index` in `from` to `to` within one state; neither unit is Entity.
std::optional<uint64_t> convert_in_state(const richtext::RichtextState& state, uint64_t index,
                                         PosUnit from, PosUnit to) {
    if (index > state.len(from)) return std::nullopt;
    const uint64_t event = from == PosUnit::Event ? index : state.index_to_event_index(index, from);
    if (counts_like_unicode(to)) return event;
    if (event > state.len(PosUnit::Unicode)) return std::nullopt;
    return state.event_index_to_unit(event, to);
}

richtext::RichtextState& attached_text_state(DocState& state, ContainerIdx idx) {
    Result<ContainerState*, VornError> found = state.store().with_state_mut(idx);
    if (!found) fatal("a stored text state should decode");
    RichtextState* text = (*found)->get<RichtextState>();
    if (!text) fatal("a text handler's container should hold a text state");
    return text->built();
}

ArenaTextSlice standalone_slice(std::string_view text) {
    auto block = std::make_shared<TextBlock>(text.size());
    if (!text.empty()) std::memcpy(block->data(), text.data(), text.size());
    return ArenaTextSlice(std::move(block), 0, static_cast<uint32_t>(text.size()));
}

}  // namespace

TextHandler TextHandler::new_detached() {
    return TextHandler(std::make_shared<State>());
}

ContainerID TextHandler::id() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached->id;
    return detached_placeholder_id(ContainerType::Text);
}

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
        return (*detached)->value.len(unit);
    }
    const AttachedHandler& text = std::get<AttachedHandler>(inner_);
    return text.doc->state->lock()->text_len_of(text.idx, unit);
}

std::optional<uint64_t> TextHandler::convert_pos(uint64_t index, PosUnit from, PosUnit to) const {
    if (from == to) return index;
    if (from == PosUnit::Entity || to == PosUnit::Entity) return std::nullopt;
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return convert_in_state((*detached)->value, index, from, to);
    }
    const AttachedHandler& text = std::get<AttachedHandler>(inner_);
    auto state = text.doc->state->lock();
    return convert_in_state(attached_text_state(*state, text.idx), index, from, to);
}

Result<void, VornError> TextHandler::check_char_boundary(uint64_t pos, PosUnit unit) const {
    if (unit != PosUnit::Bytes && unit != PosUnit::Utf16) return {};
    const VornError inside = unit == PosUnit::Bytes
                                 ? VornError(VornError::UTF8InUnicodeCodePoint{pos})
                                 : VornError(VornError::UTF16InUnicodeCodePoint{pos});
    const uint64_t len = len_in_unit(unit);
    if (pos > len) return {};
    // Equal lengths: every character is one unit wide.
    if (len == this->len()) return {};
    const std::optional<uint64_t> unicode = convert_pos(pos, unit, PosUnit::Unicode);
    if (!unicode) return std::unexpected(inside);
    const std::optional<uint64_t> back = convert_pos(*unicode, PosUnit::Unicode, unit);
    if (back != pos) return std::unexpected(inside);
    return {};
}

Result<void, VornError> TextHandler::insert(uint64_t pos, std::string_view text,
                                            PosUnit unit) const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    if (!detached) return std::unexpected(VornError::NotImplemented{"insert"});
    const uint64_t len = len_in_unit(unit);
    if (len < pos) return std::unexpected(out_of_bound(pos, len, "TextHandler::insert"));
    TRY(check_char_boundary(pos, unit));
    // An empty chunk would be a broken element; it changes nothing anyway.
    if (text.empty()) return {};
    std::lock_guard lock((*detached)->mutex);
    richtext::RichtextState& state = (*detached)->value;
    const uint64_t entity_index = state.find_text_insert_pos(pos, unit).entity_index;
    state.insert_at_entity_index(entity_index, standalone_slice(text),
                                 IdFull{std::numeric_limits<PeerID>::max(), 0, 0});
    return {};
}

Result<void, VornError> TextHandler::delete_(uint64_t pos, uint64_t len, PosUnit unit) const {
    if (len == 0) return {};
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    if (!detached) return std::unexpected(VornError::NotImplemented{"delete"});
    uint64_t end = 0;
    if (__builtin_add_overflow(pos, len, &end)) end = std::numeric_limits<uint64_t>::max();
    const uint64_t current = len_in_unit(unit);
    if (end > current) return std::unexpected(out_of_bound(end, current, "TextHandler::delete"));
    TRY(check_char_boundary(pos, unit));
    TRY(check_char_boundary(end, unit));
    std::lock_guard lock((*detached)->mutex);
    richtext::RichtextState& state = (*detached)->value;
    const std::vector<richtext::EntityRangeWithId> ranges =
        state.entity_ranges_for_text_range(pos, len, unit);
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
        state.drain_by_entity_index(range->entity_start, range->entity_end - range->entity_start);
    return {};
}

VornValue TextHandler::get_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        std::string out;
        (*detached)->value.write_text([&](std::string_view part) -> Result<void, VornError> {
            out.append(part);
            return {};
        });
        return VornValue::from_str(std::move(out));
    }
    const AttachedHandler& text = std::get<AttachedHandler>(inner_);
    auto state = text.doc->state->lock();
    Result<std::optional<VornValue>, VornError> value = state->store().try_get_value(text.idx);
    if (!value) fatal("a stored text state should decode");
    return value->value_or(VornValue::from_str(""));
}

void debug_fmt(DebugOut& out, const TextHandler& handler) {
    if (const auto* attached = std::get_if<AttachedHandler>(&handler.inner_)) {
        out.write("TextHandler(").value(attached->id).write(")");
    } else {
        out.write("TextHandler(Unattached)");
    }
}

}  // namespace vorn
