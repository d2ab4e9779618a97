// ContainerWrapper: the container store's holder of one container: its decoded state, or,
// for a container that came with a snapshot and has not been needed yet, its stored entry,
// decoded in two lazy steps (the value part for value and length questions, then the whole
// state). Used only by the thread that holds the document state's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/doc/config.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/state/map/map_entry_ref.h"
#include "vorn/state/richtext/pos_unit.h"
#include "vorn/state/store/cached_value.h"
#include "vorn/state/store/container_entry.h"
#include "vorn/state/store/container_state.h"

namespace vorn {

// The stored entry of a container whose state is not decoded.
// Its header's length is the wrapper's: every wrapper's slot is as long as an entry, and most
// hold a decoded state.
struct EncodedEntry {
    // Boxed, with where the state part starts, for the same reason.
    std::unique_ptr<DecodedValuePart> value;
    // The whole entry, shared with the key-value store's buffer.
    kv::SharedBytes bytes;
};

// A map's state, held in place, leaves a slot no longer than its entry already made it.
static_assert(sizeof(ContainerState) <= sizeof(EncodedEntry));

class ContainerWrapper {
public:
    // Wraps a decoded state of a container the arena has registered: the parent and depth are
    // the arena's, the kind that of the container's id; not flushed.
    ContainerWrapper(ContainerState state, SharedArena& arena);
    // Reads the entry's header only; the rest waits for the first question. Flushed. A damaged
    // header is the DecodeError "Decode container state failed".
    [[nodiscard]] static Result<ContainerWrapper, VornError> new_from_bytes(kv::SharedBytes bytes);
    // The same with the entry's header read already.
    static ContainerWrapper from_header(EntryHeader header, kv::SharedBytes bytes);

    std::optional<ContainerID> parent() const {
        return has_parent_ ? std::optional(parent_) : std::nullopt;
    }
    uint64_t depth() const { return depth_; }
    ContainerType kind() const { return kind_; }

    // The key-value store holds this wrapper's current entry bytes.
    bool flushed() const { return flushed_; }
    void set_flushed(bool flushed) { flushed_ = flushed; }
    // The store's eviction queue holds this wrapper's index.
    bool queued() const { return queued_; }
    void set_queued(bool queued) { queued_ = queued; }
    // Read since the eviction queue last passed it.
    bool recently_used() const { return recently_used_; }
    void set_recently_used(bool used) { recently_used_ = used; }

    bool is_state_decoded() const { return std::holds_alternative<ContainerState>(state_); }
    // The state is decoded, or the value part is.
    bool is_value_decoded() const;
    // Null while the state is not decoded.
    ContainerState* state() { return std::get_if<ContainerState>(&state_); }
    const ContainerState* state() const { return std::get_if<ContainerState>(&state_); }
    // Null once the state is decoded.
    const EncodedEntry* encoded() const;

    // Decodes the value part (a tree: its whole state); nothing when it is decoded already.
    // A failure leaves the wrapper as it was.
    [[nodiscard]] Result<void, VornError> decode_value(ContainerIdx idx, PeerID peer);
    // The entry bytes: the held ones when the state is not decoded (a fatal error unless
    // flushed), fresh ones from the state otherwise.
    kv::SharedBytes encode() const;

    // --- Questions; `idx` and `peer` serve a decode of the value part ---

    // The container's value, or the error of decoding it (the wrapper then stays as it was).
    [[nodiscard]] Result<VornValue, VornError> get_value(ContainerIdx idx, PeerID peer);
    // The same, leaving the wrapper untouched: a value part not decoded yet is decoded into a
    // temporary wrapper.
    [[nodiscard]] Result<VornValue, VornError> get_value_readonly(ContainerIdx idx,
                                                                  PeerID peer) const;
    // Questions of one kind; a decoded state of another kind is a fatal error. A value part
    // that does not decode answers none, 0 or none (the error shows in get_value).
    std::optional<VornValue> map_get(std::string_view key, ContainerIdx idx, PeerID peer);
    uint64_t map_len(ContainerIdx idx, PeerID peer);
    // Appends the live entries, as map_get reads them, to `out`.
    void map_entries(ContainerIdx idx, PeerID peer, std::vector<MapEntryRef>& out);
    // A list's or movable list's value at a visible position; none at or past its length.
    std::optional<VornValue> list_get(size_t pos, ContainerIdx idx, PeerID peer);
    // A list's length, or a movable list's visible length.
    uint64_t list_len(ContainerIdx idx, PeerID peer);
    std::optional<uint64_t> text_len_unicode(ContainerIdx idx, PeerID peer);
    std::optional<uint64_t> text_len_utf16(ContainerIdx idx, PeerID peer);
    std::optional<uint64_t> text_len_utf8(ContainerIdx idx, PeerID peer);

private:
    friend class WrapperSlot;
    friend Result<void, VornError> decode_container_state(
        ContainerWrapper& wrapper, ContainerIdx idx,
        const std::shared_ptr<StyleConfigCell>& text_styles, PeerID peer);

    // The entry is held in place: one allocation fewer per loaded container, and a state
    // decoded on another thread frees nothing that thread did not allocate. Nothing is held
    // only by the wrapper of an empty slot, which answers no question.
    using Held = std::variant<std::monostate, ContainerState, EncodedEntry>;
    // The wrapper of an empty slot.
    ContainerWrapper()
        : state_(std::monostate{}), kind_(ContainerType::unknown(0)), parent_(no_parent()) {}
    static ContainerID no_parent() { return ContainerID::root(InternalString(), ContainerType::Map); }
    bool is_vacant() const { return std::holds_alternative<std::monostate>(state_); }
    ContainerWrapper(std::optional<ContainerID> parent, Held state, uint64_t depth,
                     uint32_t value_offset, ContainerType kind, bool flushed);
    static ContainerWrapper from_state(ContainerState state, SharedArena& arena);

    // Decodes the value part when needed; null when that fails or the state is decoded.
    CachedValue* cached_value(ContainerIdx idx, PeerID peer);
    std::optional<uint64_t> text_len(ContainerIdx idx, PeerID peer, richtext::PosUnit unit);

    // The flags, the kind and the offset sit in the variant's spare bytes after its index.
    [[no_unique_address]] Held state_;
    bool flushed_ : 1 = false;
    bool queued_ : 1 = false;
    bool recently_used_ : 1 = false;
    bool has_parent_ : 1 = false;
    ContainerType kind_;
    // Where the held entry's value part starts, while an entry is held.
    uint32_t value_offset_ = 0;
    // Meaningful while has_parent_.
    ContainerID parent_;
    uint64_t depth_ = 0;
};

// Decodes the whole state of the wrapper; nothing when it is decoded already. A text shares
// `text_styles`; a tree takes `peer`. A failure leaves the wrapper as it was.
[[nodiscard]] Result<void, VornError> decode_container_state(
    ContainerWrapper& wrapper, ContainerIdx idx,
    const std::shared_ptr<StyleConfigCell>& text_styles, PeerID peer);

}  // namespace vorn
