// LEB128 varints: every integer in the engine's byte forms. Unsigned values are cut into 7-bit
// groups, least significant first, the high bit set on every byte but the last; signed values
// go through zigzag first. Writers write the shortest form; readers accept longer forms within
// the width's byte limit (5 bytes for 32-bit, 10 for 64-bit, 19 for 128-bit).
#pragma once

#include <cstdint>

#include "vorn/common/bytes.h"

namespace vorn {

using u128 = unsigned __int128;
using i128 = __int128;

void write_leb128(Bytes& out, uint64_t value);
void write_leb128_u128(Bytes& out, u128 value);

SerialResult<uint64_t> read_leb128_u64(ByteReader& in);
SerialResult<uint32_t> read_leb128_u32(ByteReader& in);
SerialResult<u128> read_leb128_u128(ByteReader& in);

constexpr uint64_t zigzag_encode(int64_t n) {
    return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
}
constexpr int64_t zigzag_decode(uint64_t u) {
    return static_cast<int64_t>((u >> 1) ^ (uint64_t(0) - (u & 1)));
}
constexpr uint32_t zigzag_encode32(int32_t n) {
    return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31);
}
constexpr int32_t zigzag_decode32(uint32_t u) {
    return static_cast<int32_t>((u >> 1) ^ (uint32_t(0) - (u & 1)));
}
constexpr u128 zigzag_encode128(i128 n) {
    return (static_cast<u128>(n) << 1) ^ static_cast<u128>(n >> 127);
}
constexpr i128 zigzag_decode128(u128 u) {
    return static_cast<i128>((u >> 1) ^ (u128(0) - (u & 1)));
}

// A byte string: its length as a varint, then the bytes.
void write_len_prefixed_bytes(Bytes& out, ByteSpan bytes);
SerialResult<ByteSpan> read_len_prefixed_bytes(ByteReader& in);
// The same, holding UTF-8 text; fails with BadUtf8 otherwise.
SerialResult<std::string_view> read_len_prefixed_str(ByteReader& in);

}  // namespace vorn
