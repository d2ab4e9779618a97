// Fixed-width little-endian integers and the checksum of the block table format, and Error,
// the field-less failure of its low-level readers ("the bytes are out of line"), which the
// table reader reports as DecodeError "Invalid bytes". Plain functions, any thread.
#pragma once

#include <cstdint>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"

namespace vorn::kv {

struct Error {
    bool operator==(const Error&) const = default;
};
inline void debug_fmt(DebugOut& out, const Error&) {
    out.write("Error");
}

// DecodeError "Invalid bytes", what every out-of-line layout of a table reads as.
VornError invalid_bytes();
// A low-level read for a layer that reports VornError.
template <class T>
Result<T, VornError> checked(Result<T, Error> result) {
    if (!result) return std::unexpected(invalid_bytes());
    return *std::move(result);
}

// The magic "VORN" read as a little-endian u32 seeds every checksum of the format.
inline constexpr uint32_t kChecksumSeed = 0x4E524F56;
uint32_t checksum(ByteSpan bytes);

inline uint16_t load_u16_le(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t load_u32_le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put_u16_le(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void put_u32_le(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(v >> shift));
}

inline Result<uint8_t, Error> read_u8(ByteReader& in) {
    auto b = in.read_u8();
    if (!b) return std::unexpected(Error{});
    return *b;
}
inline Result<uint16_t, Error> read_u16_le(ByteReader& in) {
    auto b = in.take(2);
    if (!b) return std::unexpected(Error{});
    return load_u16_le(b->data());
}
inline Result<uint32_t, Error> read_u32_le(ByteReader& in) {
    auto b = in.take(4);
    if (!b) return std::unexpected(Error{});
    return load_u32_le(b->data());
}
inline Result<ByteSpan, Error> read_bytes(ByteReader& in, size_t n) {
    auto b = in.take(n);
    if (!b) return std::unexpected(Error{});
    return *b;
}

}  // namespace vorn::kv
