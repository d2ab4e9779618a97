#include "vorn/state/map/map_state_codec.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "vorn/common/key_hasher.h"
#include "vorn/common/leb128.h"
#include "vorn/common/value_codec.h"
#include "vorn/encoding/value_register.h"
#include "vorn/state/peer_table.h"

namespace vorn {

namespace {

constexpr std::string_view kContext = "Decode map state failed";
// The most deleted keys a decoder makes room for before reading them.
constexpr uint64_t kMaxReservedKeys = 65536;

std::unexpected<VornError> fail(std::string_view cause) {
    return std::unexpected<VornError>(
        VornError::DecodeError{fmt::format("{}: {}", kContext, cause)});
}

Result<uint64_t, VornError> map_state_read_u64(ByteReader& in) {
    const auto value = read_leb128_u64(in);
    if (!value) return fail("invalid integer");
    return *value;
}

Result<HashSet<InternalString>, VornError> read_deleted_keys(ByteReader& in) {
    const auto failed = [] {
        return std::unexpected<VornError>(
            VornError::DecodeError{"Decode map keys_with_none_value failed"});
    };
    const auto count = read_leb128_u64(in);
    if (!count) return failed();
    HashSet<InternalString> keys;
    if (*count <= in.remaining()) keys.reserve(std::min(*count, kMaxReservedKeys));
    // Every key takes at least its length byte, so the loop ends with the input. A key listed
    // twice is one key.
    for (uint64_t i = 0; i < *count; ++i) {
        auto key = read_interned_string(in);
        if (!key) return failed();
        keys.insert(std::move(*key));
    }
    return keys;
}

// Either form of the live keys: a map value, or the entries as the entry reader keeps them.
template <class Live>
Result<MapState, VornError> decode_over_live(ContainerIdx idx, const Live& live,
                                             ByteSpan state_part) {
    ByteReader in(state_part);
    const HashSet<InternalString> deleted = TRY(read_deleted_keys(in));
    const std::vector<PeerID> peers = TRY(decode_peer_table(in, kContext));

    std::vector<InternalString> keys;
    keys.reserve(live.size() + deleted.size());
    for (const auto& [key, _] : live)
        keys.emplace_back(key);
    keys.insert(keys.end(), deleted.begin(), deleted.end());
    std::sort(keys.begin(), keys.end());

    MapState state(idx);
    for (const InternalString& key : keys) {
        const uint64_t peer_index = TRY(map_state_read_u64(in));
        const uint64_t lamport = TRY(map_state_read_u64(in));
        if (lamport > std::numeric_limits<Lamport>::max()) return fail("lamport overflow");
        if (peer_index >= peers.size()) return fail("peer index out of range");
        MapValue entry{std::nullopt, static_cast<Lamport>(lamport), peers[peer_index]};
        if (!deleted.contains(key)) entry.value = live.find(key.as_str())->second;
        state.insert(key, std::move(entry));
    }
    if (!in.empty())
        return std::unexpected<VornError>(VornError::DecodeError{std::string(kContext)});
    return state;
}

}  // namespace

void MapState::encode_snapshot(Bytes& out) const {
    uint64_t deleted = 0;
    for (const MapEntry& entry : entries_)
        if (!entry.value.value) ++deleted;
    write_leb128(out, deleted);
    for (const MapEntry& entry : entries_)
        if (!entry.value.value) write_len_prefixed_bytes(out, as_bytes(entry.key.as_str()));

    PeerRegister peers;
    std::vector<size_t> peer_index;
    peer_index.reserve(entries_.size());
    for (const MapEntry& entry : entries_)
        peer_index.push_back(register_peer_index(peers, entry.value.peer));
    encode_peer_table(peers.values(), out);

    size_t i = 0;
    for (const MapEntry& entry : entries_) {
        write_leb128(out, peer_index[i++]);
        write_leb128(out, entry.value.lamp);
    }
}

Result<MapState, VornError> decode_map_state(ContainerIdx idx, const VornValue& value,
                                             ByteSpan state_part) {
    // The entry reader hands over only map values; anything else is damage, not a crash.
    if (value.kind() != VornValue::Kind::Map) {
        return std::unexpected<VornError>(VornError::DecodeError{std::string(kContext)});
    }
    return decode_over_live(idx, value.as_map(), state_part);
}

Result<MapState, VornError> decode_map_state(ContainerIdx idx, const LiveEntries& live,
                                             ByteSpan state_part) {
    return decode_over_live(idx, live, state_part);
}

}  // namespace vorn
