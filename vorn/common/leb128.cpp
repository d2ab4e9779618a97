/*
 * Writes and reads varints, and builds length-prefixed bytes and text on top of them. The three
 * readers share one template and differ only in their limits; a failure at any step is returned to
 * the caller.
 */
#include "vorn/common/leb128.h"

namespace vorn {

namespace {

// Reads a varint of at most `max_bytes` bytes whose last possible byte may not exceed `last_max`.
template <class U>
SerialResult<U> read_varint(ByteReader& in, int max_bytes, uint8_t last_max) {
    U value = 0;
    for (int i = 0; i < max_bytes; ++i) {
        const uint8_t byte = TRY(in.read_u8());
        // The last byte may carry only the bits the type still has room for: nine bytes fill 63 of
        // 64 bits, so the tenth may be at most 0x01. The same test rejects a continuation bit
        // there.
        if (i == max_bytes - 1) {
            if (byte > last_max) return std::unexpected(SerialErrorKind::BadVarint);
            return value | (static_cast<U>(byte) << (7 * i));
        }
        value |= static_cast<U>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) return value;
    }
    return std::unexpected(SerialErrorKind::BadVarint);
}

}  // namespace

// 300 goes out as 0xAC 0x02: the low seven bits 0x2C with the high bit set, then 300 >> 7 = 2.
// Zero still writes one byte.
void write_leb128(Bytes& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value) | 0x80);
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void write_leb128_u128(Bytes& out, u128 value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value) | 0x80);
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

SerialResult<uint64_t> read_leb128_u64(ByteReader& in) {
    return read_varint<uint64_t>(in, 10, 0x01);
}
SerialResult<uint32_t> read_leb128_u32(ByteReader& in) {
    return read_varint<uint32_t>(in, 5, 0x0F);
}
SerialResult<u128> read_leb128_u128(ByteReader& in) {
    return read_varint<u128>(in, 19, 0x03);
}

void write_len_prefixed_bytes(Bytes& out, ByteSpan bytes) {
    write_leb128(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

SerialResult<ByteSpan> read_len_prefixed_bytes(ByteReader& in) {
    const uint64_t len = TRY(read_leb128_u64(in));
    return in.take(len);
}

SerialResult<std::string_view> read_len_prefixed_str(ByteReader& in) {
    const ByteSpan bytes = TRY(read_len_prefixed_bytes(in));
    if (!is_utf8(bytes)) return std::unexpected(SerialErrorKind::BadUtf8);
    return as_text(bytes);
}

}  // namespace vorn
