// The tables that a change block's rows refer to by index: the key table, the position arena
// (tree positions, each stored as the length of the prefix it shares with the one before and
// the bytes after it) and the container arena. Functions keep no state; any thread.
//
// Keys section: per key, its length (LEB128) and UTF-8 bytes, until the section ends.
// Positions section: columnar table [common prefix length (RLE u64), rest (plain byte
// strings)], or nothing when there is no position.
// Container arena: row count (LEB128), then per row:
//   field count   LEB128, 4 (fewer fails; exactly four fields are read)
//   is_root       byte 0 or 1
//   kind          container type byte (Map 0, List 1, Text 2, Tree 3, MovableList 4,
//                 Counter 5, any other an unknown type of that code)
//   peer_idx      LEB128 u64: a normal container's index in the peer table, 0 for a root
//   key_or_ctr    zigzag u32 varint: a root's name index in the key table, or the counter
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vorn/columnar/rows.h"
#include "vorn/common/bytes.h"
#include "vorn/common/container_id.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/result.h"
#include "vorn/fractional_index/fractional_index.h"

namespace vorn {

// Decoded positions may add up to at most this many bytes: prefix sharing lets a small table
// stand for a large one.
inline constexpr uint64_t kMaxPositionTableBytes = uint64_t{1} << 28;

Bytes encode_key_table(std::span<const InternalString> keys);
// DecodeDataCorruptionError for a length beyond the section or text that is not UTF-8.
[[nodiscard]] Result<std::vector<InternalString>, VornError> decode_key_table(ByteSpan bytes);

// Empty for no positions. The positions must be in ascending byte order, each once.
Bytes encode_position_table(std::span<const FractionalIndex> positions);
// DecodeError("Decode position arena failed: first common prefix is nonzero" / "common prefix
// out of range" / "position length overflow"); the last also when the positions together
// would pass kMaxPositionTableBytes.
[[nodiscard]] Result<std::vector<FractionalIndex>, VornError> decode_position_arena(
    std::span<const columnar::PositionRow> rows);
// A whole positions section; a malformed table is columnar_decode_failed_error's.
[[nodiscard]] Result<std::vector<FractionalIndex>, VornError> decode_position_table(
    ByteSpan section);

struct ContainerArenaRow {
    bool is_root = false;
    uint8_t kind = 0;
    uint64_t peer_idx = 0;
    int32_t key_idx_or_counter = 0;
    bool operator==(const ContainerArenaRow&) const = default;
};

Bytes encode_container_arena(std::span<const ContainerArenaRow> rows);
// Malformed bytes give columnar_decode_failed_error of the varint failure (a bad field count or
// root byte as DeserializeCustom).
[[nodiscard]] Result<std::vector<ContainerArenaRow>, VornError> decode_container_arena(
    ByteSpan bytes);
// DecodeDataCorruptionError for an index outside its table.
[[nodiscard]] Result<ContainerID, VornError> container_id_from_row(
    const ContainerArenaRow& row, std::span<const PeerID> peers,
    std::span<const InternalString> keys);
// The container table of a block: the arena with every row resolved.
[[nodiscard]] Result<std::vector<ContainerID>, VornError> decode_container_table(
    ByteSpan bytes, std::span<const PeerID> peers, std::span<const InternalString> keys);

}  // namespace vorn
