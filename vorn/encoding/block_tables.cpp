/*
 * Writes and reads the three lookup tables of a change block. The encoders build a fresh byte
 * buffer, and the decoders turn lower-level failures into VornError. Positions pass through two
 * steps: rows of shared prefix and remainder, then whole keys, each rebuilt from the one before.
 * Container rows are decoded as raw indexes and then resolved against the peers and keys, so those
 * two tables must be decoded before decode_container_table is called.
 */
#include "vorn/encoding/block_tables.h"

#include <algorithm>
#include <string>

#include "vorn/columnar/records.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/leb128.h"
#include "vorn/encoding/block_errors.h"

namespace vorn {

namespace {

// Room reserved ahead for a container arena, whatever row count it states.
constexpr uint64_t kMaxReservedRows = 65536;

std::unexpected<VornError> position_error(std::string_view reason) {
    return std::unexpected<VornError>(
        VornError::DecodeError{"Decode position arena failed: " + std::string(reason)});
}

SerialResult<ContainerArenaRow> read_container_row(ByteReader& in) {
    if (TRY(read_leb128_u64(in)) < 4) return std::unexpected(SerialErrorKind::DeserializeCustom);
    const uint8_t is_root = TRY(in.read_u8());
    if (is_root > 1) return std::unexpected(SerialErrorKind::DeserializeCustom);
    ContainerArenaRow row;
    row.is_root = is_root == 1;
    row.kind = TRY(in.read_u8());
    row.peer_idx = TRY(read_leb128_u64(in));
    row.key_idx_or_counter = zigzag_decode32(TRY(read_leb128_u32(in)));
    return row;
}

}  // namespace

Bytes encode_key_table(std::span<const InternalString> keys) {
    Bytes out;
    for (const InternalString& key : keys)
        write_len_prefixed_bytes(out, as_bytes(key.as_str()));
    return out;
}

Result<std::vector<InternalString>, VornError> decode_key_table(ByteSpan bytes) {
    ByteReader in(bytes);
    std::vector<InternalString> keys;
    // The section has no count, so running out of bytes exactly between two keys is the normal
    // end.
    while (!in.empty()) {
        const auto key = read_len_prefixed_str(in);
        if (!key) return corrupt();
        keys.emplace_back(*key);
    }
    return keys;
}

Bytes encode_position_table(std::span<const FractionalIndex> positions) {
    if (positions.empty()) return {};
    std::vector<columnar::PositionRow> rows;
    rows.reserve(positions.size());
    ByteSpan previous;
    for (const FractionalIndex& position : positions) {
        const ByteSpan bytes = position.as_bytes();
        // The first element of the pair marks where the previous key stops matching: after 80 81,
        // the key 80 82 is stored as prefix length 1 and rest 82. For the first key, previous is
        // empty and the prefix is 0.
        const auto [a, b] =
            std::mismatch(previous.begin(), previous.end(), bytes.begin(), bytes.end());
        const auto common = static_cast<size_t>(a - previous.begin());
        rows.push_back({common, bytes.subspan(common)});
        previous = bytes;
    }
    return columnar::encode_position_arena(rows);
}

Result<std::vector<FractionalIndex>, VornError> decode_position_arena(
    std::span<const columnar::PositionRow> rows) {
    // Every row is checked before any key is built, so a refused table allocates nothing.
    uint64_t total = 0;
    uint64_t previous_len = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const columnar::PositionRow& row = rows[i];
        // The range check below would refuse this row as well, since previous_len starts at 0;
        // testing it first gives the case its own message.
        if (i == 0 && row.common_prefix != 0) {
            return position_error("first common prefix is nonzero");
        }
        // A longer prefix would make the second pass copy past the end of the previous key.
        if (row.common_prefix > previous_len) return position_error("common prefix out of range");
        uint64_t len;
        if (__builtin_add_overflow(row.common_prefix, row.rest.size(), &len) || len == UINT64_MAX ||
            __builtin_add_overflow(total, len, &total) || total > kMaxPositionTableBytes) {
            // The limit counts rebuilt bytes, not stored ones. After one key of 2^20 bytes, rows
            // that repeat it with an empty rest cost almost nothing, yet the 257th key of that
            // length takes the total past 2^28 and is refused.
            return position_error("position length overflow");
        }
        previous_len = len;
    }
    std::vector<FractionalIndex> positions;
    // Besides saving work, this keeps the elements from moving while previous views the bytes of
    // the last one.
    positions.reserve(rows.size());
    ByteSpan previous;
    for (const columnar::PositionRow& row : rows) {
        Bytes key(previous.begin(), previous.begin() + static_cast<ptrdiff_t>(row.common_prefix));
        key.insert(key.end(), row.rest.begin(), row.rest.end());
        positions.push_back(FractionalIndex::from_key_bytes(std::move(key)));
        previous = positions.back().as_bytes();
    }
    return positions;
}

Result<std::vector<FractionalIndex>, VornError> decode_position_table(ByteSpan section) {
    if (section.empty()) return std::vector<FractionalIndex>{};
    const auto rows = columnar::decode_position_arena_rows(section);
    if (!rows) return std::unexpected(columnar_decode_failed_error(rows.error()));
    return decode_position_arena(*rows);
}

Bytes encode_container_arena(std::span<const ContainerArenaRow> rows) {
    Bytes out;
    write_leb128(out, rows.size());
    for (const ContainerArenaRow& row : rows) {
        write_leb128(out, 4);
        out.push_back(row.is_root ? 1 : 0);
        out.push_back(row.kind);
        write_leb128(out, row.peer_idx);
        // Zigzag keeps small negative numbers short: -1 is written as 1, and 1 as 2.
        write_leb128(out, zigzag_encode32(row.key_idx_or_counter));
    }
    return out;
}

Result<std::vector<ContainerArenaRow>, VornError> decode_container_arena(ByteSpan bytes) {
    ByteReader in(bytes);
    // Inside the lambda each TRY returns a SerialErrorKind, so the conversion to VornError stands
    // in one place after the call.
    const auto read_all = [&]() -> SerialResult<std::vector<ContainerArenaRow>> {
        const uint64_t count = TRY(read_leb128_u64(in));
        std::vector<ContainerArenaRow> rows;
        // The count comes from the input and may be far larger than the data. A stated 2^40
        // reserves 65536 rows, and reading then fails once the bytes run out.
        rows.reserve(std::min(count, kMaxReservedRows));
        for (uint64_t i = 0; i < count; ++i)
            rows.push_back(TRY(read_container_row(in)));
        return rows;
    };
    auto rows = read_all();
    if (!rows) return std::unexpected(columnar_decode_failed_error(rows.error()));
    return std::move(*rows);
}

Result<ContainerID, VornError> container_id_from_row(const ContainerArenaRow& row,
                                                     std::span<const PeerID> peers,
                                                     std::span<const InternalString> keys) {
    const ContainerType type = ContainerType::from_byte(row.kind);
    // A container index keeps only four bits of an unknown kind: the container would be held
    // and stored as another kind than its id names.
    if (!ContainerIdx::keeps_kind(type))
        return corrupt();
    if (row.is_root) {
        // The index is read as the 32-bit pattern, so a negative one lies outside any table.
        const auto index = static_cast<uint32_t>(row.key_idx_or_counter);
        // A stored -1 becomes 4294967295 here and fails this test instead of indexing before the
        // table.
        if (index >= keys.size())
            return corrupt();
        return ContainerID::root(keys[index], type);
    }
    // Tested for normal containers alone; a root returns above with its peer_idx unread.
    if (row.peer_idx >= peers.size()) {
        return corrupt();
    }
    return ContainerID::normal(peers[row.peer_idx], row.key_idx_or_counter, type);
}

Result<std::vector<ContainerID>, VornError> decode_container_table(
    ByteSpan bytes, std::span<const PeerID> peers, std::span<const InternalString> keys) {
    // Rows keep their order and one bad row fails the whole table, so an op's container index can
    // be used directly as a position in the result.
    const std::vector<ContainerArenaRow> rows = TRY(decode_container_arena(bytes));
    std::vector<ContainerID> ids;
    ids.reserve(rows.size());
    for (const ContainerArenaRow& row : rows)
        ids.push_back(TRY(container_id_from_row(row, peers, keys)));
    return ids;
}

}  // namespace vorn
