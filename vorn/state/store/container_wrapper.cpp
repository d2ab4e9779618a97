/*
 * Holds one container either as the bytes of its stored entry or as its full state, and decodes it
 * only as far as a question needs. A stored entry starts with its header read; decode_value then
 * adds the value part beside the bytes, and decode_container_state finally replaces the entry with
 * the state. A tree skips the middle step, since decode_value turns it straight into its state.
 * For that reason the readers below test the held form again after each decode instead of relying
 * on the first test. Nothing here turns a state back into an entry: encode writes new bytes and
 * leaves the state held.
 */
#include "vorn/state/store/container_wrapper.h"

#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/state/store/container_entry.h"
#include "vorn/state/tree/tree_state_codec.h"

namespace vorn {

namespace {

// Reached when a decoded state is not of the type asked for. An entry still held as bytes gives an
// empty answer in the same case, so callers must know the kind before they ask.
[[noreturn]] void wrong_kind() {
    fatal("a container was asked a question of another kind");
}

}  // namespace

ContainerWrapper::ContainerWrapper(ContainerState state, SharedArena& arena)
    : ContainerWrapper(from_state(std::move(state), arena)) {}

// The container, and its parent if it has one, must already be in the arena, because the entry
// header stores ids while the state knows only its index. The wrapper starts unflushed with value
// offset 0: no stored bytes stand behind it yet.
ContainerWrapper ContainerWrapper::from_state(ContainerState state, SharedArena& arena) {
    const ContainerIdx idx = state.idx();
    const std::optional<ContainerID> id = arena.idx_to_id(idx);
    if (!id) fatal("a container state is wrapped before its container is registered");
    std::optional<ContainerID> parent;
    if (const auto parent_idx = arena.get_parent(idx)) parent = arena.idx_to_id(*parent_idx);
    const uint64_t depth = arena.get_depth(idx);
    return ContainerWrapper(std::move(parent), std::move(state), depth, 0, id->container_type(),
                            false);
}

// parent_ is filled even when there is no parent, with the placeholder from no_parent(), so
// has_parent_ has to be consulted before parent_ means anything.
ContainerWrapper::ContainerWrapper(std::optional<ContainerID> parent, Held state, uint64_t depth,
                                   uint32_t value_offset, ContainerType kind, bool flushed)
    : state_(std::move(state)),
      flushed_(flushed),
      has_parent_(parent.has_value()),
      kind_(kind),
      value_offset_(value_offset),
      parent_(parent ? std::move(*parent) : no_parent()),
      depth_(depth) {}

// Only the header is decoded here. Damage in the value or state part shows up later, as an error
// of the call that first decodes that part.
Result<ContainerWrapper, VornError> ContainerWrapper::new_from_bytes(kv::SharedBytes bytes) {
    EntryHeader header = TRY(decode_entry_header(bytes));
    return from_header(std::move(header), std::move(bytes));
}

ContainerWrapper ContainerWrapper::from_header(EntryHeader header, kv::SharedBytes bytes) {
    // A header is a kind, a depth and a parent id: a few dozen bytes at most.
    if (header.value_offset > UINT32_MAX) fatal("a container entry's header is too long");
    EncodedEntry entry;
    entry.bytes = std::move(bytes);
    // The entry counts as flushed because the bytes it holds are already its encoded form; encode
    // hands them back as they are.
    return ContainerWrapper(std::move(header.parent), std::move(entry), header.depth,
                            static_cast<uint32_t>(header.value_offset), header.kind, true);
}

bool ContainerWrapper::is_value_decoded() const {
    const EncodedEntry* entry = encoded();
    return !entry || entry->value != nullptr;
}

const EncodedEntry* ContainerWrapper::encoded() const {
    return std::get_if<EncodedEntry>(&state_);
}

// Does nothing when the value or the state is already decoded. On an error the wrapper is left as
// it was, since each result is complete before it is stored.
Result<void, VornError> ContainerWrapper::decode_value(ContainerIdx idx, PeerID peer) {
    auto* entry = std::get_if<EncodedEntry>(&state_);
    if (!entry || entry->value) return {};
    if (kind_ == ContainerType::Tree) {
        // The decoded tree refers to none of the entry's bytes, which go with it.
        TreeState tree =
            TRY(decode_tree_state(entry->bytes.span().subspan(value_offset_), idx, peer));
        // This assignment destroys the EncodedEntry that `entry` points to, so `entry` must not be
        // used afterwards. flushed_ keeps its value: decoding for a read is not a change.
        state_ = ContainerState(std::move(tree));
        return {};
    }
    DecodedValuePart part = TRY(decode_value_part(kind_, entry->bytes, value_offset_));
    entry->value = std::make_unique<DecodedValuePart>(std::move(part));
    return {};
}

// A failure in the state part leaves the entry in place with its value part decoded, so value
// reads still work and a later call retries only the state part.
Result<void, VornError> decode_container_state(ContainerWrapper& wrapper, ContainerIdx idx,
                                               const std::shared_ptr<StyleConfigCell>& text_styles,
                                               PeerID peer) {
    if (wrapper.is_state_decoded()) return {};
    TRY(wrapper.decode_value(idx, peer));
    // A tree is already complete at this point, and encoded() below would be null for it.
    if (wrapper.is_state_decoded()) return {};
    const EncodedEntry& entry = *wrapper.encoded();
    // state_offset counts from the start of the whole entry, not from the value part: with a
    // 20-byte header and a 30-byte value part it is 50.
    const ByteSpan state_part = entry.bytes.span().subspan(entry.value->state_offset);
    ContainerState state =
        TRY(decode_state_part(wrapper.kind_, entry.value->value, state_part, idx, text_styles));
    // Ends the life of the entry, and with it `entry` and its cached value, so the new state has
    // to be finished before this line.
    wrapper.state_ = std::move(state);
    return {};
}

// A held entry must be flushed, because its bytes can't contain a change made since they were
// written. flushed_ is not set here; that is left to the caller.
kv::SharedBytes ContainerWrapper::encode() const {
    if (const EncodedEntry* entry = encoded()) {
        if (!flushed_) fatal("lazy container should be flushed");
        return entry->bytes;
    }
    Bytes out;
    encode_entry_header(kind_, depth_, parent(), out);
    encode_state_parts(std::get<ContainerState>(state_), out);
    return kv::SharedBytes(std::move(out));
}

Result<VornValue, VornError> ContainerWrapper::get_value(ContainerIdx idx, PeerID peer) {
    if (const ContainerState* decoded = state()) return decoded->get_value();
    TRY(decode_value(idx, peer));
    if (const ContainerState* decoded = state()) return decoded->get_value();
    return std::get<EncodedEntry>(state_).value->value.value();
}

// An entry without a decoded value is decoded in a temporary wrapper that is then dropped, so this
// one stays unchanged and a repeated call pays for the decoding again.
Result<VornValue, VornError> ContainerWrapper::get_value_readonly(ContainerIdx idx,
                                                                  PeerID peer) const {
    if (const ContainerState* decoded = state()) return decoded->get_value();
    const EncodedEntry& entry = *encoded();
    if (entry.value) return entry.value->value.value_readonly();
    ContainerWrapper temporary = TRY(new_from_bytes(entry.bytes));
    return temporary.get_value(idx, peer);
}

// Null has three causes: the state was already decoded, decoding failed, or a tree became its
// state during this call. Callers tell them apart by testing is_state_decoded() again. The pointer
// leads into the held entry and is valid only until the state replaces it.
CachedValue* ContainerWrapper::cached_value(ContainerIdx idx, PeerID peer) {
    if (is_state_decoded() || !decode_value(idx, peer)) return nullptr;
    if (is_state_decoded()) return nullptr;
    return &std::get<EncodedEntry>(state_).value->value;
}

std::optional<VornValue> ContainerWrapper::map_get(std::string_view key, ContainerIdx idx,
                                                   PeerID peer) {
    if (!is_state_decoded()) {
        const CachedValue* cached = cached_value(idx, peer);
        // Still encoded means that `cached` is the value part, or null after a failed decode,
        // which reads as a missing key.
        if (!is_state_decoded()) {
            const auto* map = cached ? cached->get<CachedValue::Map>() : nullptr;
            if (!map) return std::nullopt;
            const auto it = map->entries.find(key);
            if (it == map->entries.end()) return std::nullopt;
            return it->second;
        }
    }
    const MapState* map = state()->get<MapState>();
    if (!map) wrong_kind();
    return map->get(key);
}

// Appends without clearing `out`. The values are pointers into the cached map or the state, so
// decoding the state later invalidates those taken from the cached map.
void ContainerWrapper::map_entries(ContainerIdx idx, PeerID peer, std::vector<MapEntryRef>& out) {
    if (!is_state_decoded()) {
        const CachedValue* cached = cached_value(idx, peer);
        if (!is_state_decoded()) {
            const auto* map = cached ? cached->get<CachedValue::Map>() : nullptr;
            if (!map) return;
            for (const auto& [key, value] : map->entries)
                out.push_back({key, &value});
            return;
        }
    }
    const MapState* map = state()->get<MapState>();
    if (!map) wrong_kind();
    // The state can keep entries that have no value; they are skipped, so three entries of which
    // one is empty add two.
    for (const MapEntry& entry : map->entries())
        if (entry.value.value) out.push_back({entry.key.as_str(), &*entry.value.value});
}

uint64_t ContainerWrapper::map_len(ContainerIdx idx, PeerID peer) {
    if (!is_state_decoded()) {
        const CachedValue* cached = cached_value(idx, peer);
        if (!is_state_decoded()) {
            const auto* map = cached ? cached->get<CachedValue::Map>() : nullptr;
            return map ? map->entries.size() : 0;
        }
    }
    const MapState* map = state()->get<MapState>();
    if (!map) wrong_kind();
    return map->live_count();
}

// While encoded, the whole list value is fetched to read one element. Positions start at 0, so
// position 3 of a three-element list gives none, as does a value that is not a list.
std::optional<VornValue> ContainerWrapper::list_get(size_t pos, ContainerIdx idx, PeerID peer) {
    if (!is_state_decoded()) {
        const auto value = get_value(idx, peer);
        if (!value || value->kind() != VornValue::Kind::List) return std::nullopt;
        const auto& list = value->as_list();
        if (pos >= list.size()) return std::nullopt;
        return list[pos];
    }
    ContainerState& decoded = *state();
    if (const ListState* list = decoded.get<ListState>()) {
        const VornValue* found = list->get(pos);
        return found ? std::optional<VornValue>(*found) : std::nullopt;
    }
    if (const MovableListState* list = decoded.get<MovableListState>()) {
        const MovableListElement* found = list->element_at(pos);
        return found ? std::optional<VornValue>(found->value) : std::nullopt;
    }
    return std::nullopt;
}

// Zero can mean an empty list, a value that does not decode or a container that is not a list.
uint64_t ContainerWrapper::list_len(ContainerIdx idx, PeerID peer) {
    if (!is_state_decoded()) {
        const auto value = get_value(idx, peer);
        if (!value || value->kind() != VornValue::Kind::List) return 0;
        return value->as_list().size();
    }
    ContainerState& decoded = *state();
    if (const ListState* list = decoded.get<ListState>()) return list->len();
    if (const MovableListState* list = decoded.get<MovableListState>()) return list->len();
    return 0;
}

std::optional<uint64_t> ContainerWrapper::text_len(ContainerIdx idx, PeerID peer,
                                                   richtext::PosUnit unit) {
    if (!is_state_decoded()) {
        const CachedValue* cached = cached_value(idx, peer);
        if (!is_state_decoded()) {
            const auto* text = cached ? cached->get<CachedValue::Text>() : nullptr;
            if (!text) return std::nullopt;
            switch (unit) {
                case richtext::PosUnit::Unicode:
                    return text->unicode_len;
                case richtext::PosUnit::Utf16:
                    return text->utf16_len;
                // The string's size counts bytes: for "é😀" the Unicode length is 2, the UTF-16
                // length 3 and this one 6.
                default:
                    if (text->text.kind() != VornValue::Kind::String) return std::nullopt;
                    return text->text.as_string().size();
            }
        }
    }
    RichtextState* text = state()->get<RichtextState>();
    if (!text) wrong_kind();
    return text->built().len(unit);
}

std::optional<uint64_t> ContainerWrapper::text_len_unicode(ContainerIdx idx, PeerID peer) {
    return text_len(idx, peer, richtext::PosUnit::Unicode);
}

std::optional<uint64_t> ContainerWrapper::text_len_utf16(ContainerIdx idx, PeerID peer) {
    return text_len(idx, peer, richtext::PosUnit::Utf16);
}

std::optional<uint64_t> ContainerWrapper::text_len_utf8(ContainerIdx idx, PeerID peer) {
    return text_len(idx, peer, richtext::PosUnit::Bytes);
}

}  // namespace vorn
