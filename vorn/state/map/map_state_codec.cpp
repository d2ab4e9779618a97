#include "vorn/state/map/map_state_codec.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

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

// In key order, each key once: a key listed twice is one key.
Result<std::vector<InternalString>, VornError> read_deleted_keys(ByteReader& in) {
    const auto failed = [] {
        return std::unexpected<VornError>(
            VornError::DecodeError{"Decode map keys_with_none_value failed"});
    };
    const auto count = read_leb128_u64(in);
    if (!count) return failed();
    std::vector<InternalString> keys;
    if (*count <= in.remaining()) keys.reserve(std::min(*count, kMaxReservedKeys));
    // Every key takes at least its length byte, so the loop ends with the input.
    for (uint64_t i = 0; i < *count; ++i) {
        auto key = read_interned_string(in);
        if (!key) return failed();
        keys.push_back(std::move(*key));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// A live key of the value part and its value.
struct LiveKey {
    std::string_view key;
    const VornValue* value;
};

// `live` in key order, each key once.
Result<MapState, VornError> decode_over_live(ContainerIdx idx, std::span<const LiveKey> live,
                                             ByteSpan state_part) {
    ByteReader in(state_part);
    const std::vector<InternalString> deleted = TRY(read_deleted_keys(in));
    const std::vector<PeerID> peers = TRY(decode_peer_table(in, kContext));

    const auto read_record = [&]() -> Result<MapValue, VornError> {
        const uint64_t peer_index = TRY(map_state_read_u64(in));
        const uint64_t lamport = TRY(map_state_read_u64(in));
        if (lamport > std::numeric_limits<Lamport>::max()) return fail("lamport overflow");
        if (peer_index >= peers.size()) return fail("peer index out of range");
        return MapValue{std::nullopt, static_cast<Lamport>(lamport), peers[peer_index]};
    };
    // The records follow the live and the deleted keys merged in key order.
    std::vector<MapEntry> entries;
    entries.reserve(live.size() + deleted.size());
    size_t l = 0;
    size_t d = 0;
    while (l < live.size() || d < deleted.size()) {
        MapValue record = TRY(read_record());
        if (l == live.size() || (d < deleted.size() && deleted[d].as_str() <= live[l].key)) {
            // A key both live and deleted has two records, the live one first; it ends
            // deleted, with the second.
            if (l < live.size() && deleted[d].as_str() == live[l].key) {
                ++l;
                continue;
            }
            entries.push_back(MapEntry{deleted[d++], std::move(record)});
            continue;
        }
        record.value = *live[l].value;
        entries.push_back(MapEntry{InternalString(live[l].key), std::move(record)});
        ++l;
    }
    if (!in.empty())
        return std::unexpected<VornError>(VornError::DecodeError{std::string(kContext)});
    return MapState::from_sorted(idx, std::move(entries));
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
    std::vector<LiveKey> live;
    live.reserve(value.as_map().size());
    for (const auto& [key, item] : value.as_map())
        live.push_back({key, &item});
    std::ranges::sort(live, {}, &LiveKey::key);
    return decode_over_live(idx, live, state_part);
}

Result<MapState, VornError> decode_map_state(ContainerIdx idx, const LiveEntries& live,
                                             ByteSpan state_part) {
    std::vector<LiveKey> sorted;
    sorted.reserve(live.size());
    for (const auto& [key, item] : live)
        sorted.push_back({key, &item});
    return decode_over_live(idx, sorted, state_part);
}

}  // namespace vorn
