/*
 * Reads and writes the small values that payloads are built from. The readers take their bytes
 * through a Cursor, whose bounds checks they all rely on, and return the first failure as a fixed
 * reason. After a failure the cursor may stand in the middle of a value, so decoding cannot go on
 * from there. Times need the same base on both sides, since only the distance from it is stored.
 */
#include "penloft/core/format/codec.h"

#include "vorn/common/leb128.h"
#include "vorn/common/result.h"

namespace penloft::core::format {

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the year's end and needs no case of its
    // own. 1970-01-01 becomes day 306 of 1969: era 4 and doe 135080 give 584388 + 135080 - 719468
    // = 0.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr int64_t millis_per_day = 86'400'000;
constexpr int64_t first_millis = days_from_civil(-262'143, 1, 1) * millis_per_day;
// Exclusive: the last instant accepted lies in the year before.
constexpr int64_t end_millis = days_from_civil(262'143, 1, 1) * millis_per_day;

int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    // Division rounds toward zero, so -1500 / 1000 gives -1 and is corrected to -2.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

Decoded<uint8_t> Cursor::read_byte() {
    if (at_end()) return std::unexpected(reason::ends_early);
    return bytes_[pos_++];
}

Decoded<ByteSpan> Cursor::read_bytes(uint64_t n) {
    // Compares with what is left instead of adding to pos_, so a huge n cannot wrap. A refused
    // read leaves the position alone.
    if (n > remaining()) return std::unexpected(reason::ends_early);
    ByteSpan out = bytes_.subspan(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return out;
}

Decoded<uint64_t> read_varint(Cursor& in) {
    uint64_t value = 0;
    for (unsigned k = 0; k < 10; ++k) {
        const auto byte = in.read_byte();
        if (!byte) return std::unexpected(byte.error());
        // Nine bytes carry 63 bits, so the tenth has room for bit 63 alone.
        if (k == 9) {
            if (*byte & 0x80) return std::unexpected(reason::number_past_64_bits);
            return value | uint64_t{*byte & 1u} << 63;
        }
        // Seven bits a byte, lowest first: AC 02 is 0x2C + (2 << 7) = 300.
        value |= uint64_t{*byte & 0x7Fu} << (7 * k);
        if (!(*byte & 0x80)) break;
    }
    return value;
}

Decoded<int64_t> read_signed(Cursor& in) {
    return vorn::zigzag_decode(TRY(read_varint(in)));
}

Decoded<ByteSpan> read_block(Cursor& in) {
    return in.read_bytes(TRY(read_varint(in)));
}

Decoded<std::string_view> read_str(Cursor& in) {
    const auto bytes = read_block(in);
    if (!bytes) return std::unexpected(bytes.error());
    if (!vorn::is_utf8(*bytes)) return std::unexpected(reason::string_not_utf8);
    return vorn::as_text(*bytes);
}

Decoded<std::optional<std::string>> read_string(Cursor& in) {
    const auto tag = read_varint(in);
    if (!tag) return std::unexpected(tag.error());
    // Has to precede the subtraction, which would wrap for 0. A 1 stands for the empty string, a 4
    // for three bytes.
    if (*tag == 0) return std::optional<std::string>();
    const auto bytes = in.read_bytes(*tag - 1);
    if (!bytes) return std::unexpected(bytes.error());
    if (!vorn::is_utf8(*bytes)) return std::unexpected(reason::string_not_utf8);
    return std::optional<std::string>(vorn::as_text(*bytes));
}

Decoded<uint64_t> read_fixed64(Cursor& in) {
    const auto bytes = in.read_bytes(8);
    if (!bytes) return std::unexpected(bytes.error());
    uint64_t value = 0;
    // Starts at the last byte so that the first one ends up lowest.
    for (size_t i = 8; i-- > 0;)
        value = value << 8 | (*bytes)[i];
    return value;
}

Decoded<Ulid> read_id(Cursor& in) {
    const auto bytes = in.read_bytes(16);
    if (!bytes) return std::unexpected(bytes.error());
    Ulid id;
    for (size_t i = 0; i < 8; ++i)
        id.hi = id.hi << 8 | (*bytes)[i];
    for (size_t i = 8; i < 16; ++i)
        id.lo = id.lo << 8 | (*bytes)[i];
    return id;
}

Decoded<UtcTime> read_time(Cursor& in, int64_t base_millis) {
    const auto delta = read_signed(in);
    if (!delta) return std::unexpected(delta.error());
    int64_t millis = 0;
    // The stored delta may be any 64-bit number, so the sum itself can overflow before the range
    // test below.
    if (__builtin_add_overflow(base_millis, *delta, &millis))
        return std::unexpected(reason::time_out_of_range);
    const auto nanos = read_varint(in);
    if (!nanos) return std::unexpected(nanos.error());
    if (*nanos >= 1'000'000) return std::unexpected(reason::nanos_past_millisecond);
    if (millis < first_millis || millis >= end_millis)
        return std::unexpected(reason::time_out_of_range);
    // Rounding down keeps the rest positive: -1500 ms is second -2 plus 500 ms.
    const int64_t seconds = floor_div(millis, 1000);
    const auto sub_millis = static_cast<uint32_t>(millis - seconds * 1000);
    return UtcTime{seconds, sub_millis * 1'000'000 + static_cast<uint32_t>(*nanos)};
}

void write_varint(Bytes& out, uint64_t value) {
    vorn::write_leb128(out, value);
}

void write_signed(Bytes& out, int64_t value) {
    vorn::write_leb128(out, vorn::zigzag_encode(value));
}

void write_block(Bytes& out, ByteSpan bytes) {
    write_varint(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void write_str(Bytes& out, std::string_view text) {
    write_block(out, vorn::as_bytes(text));
}

void write_bytes(Bytes& out, std::optional<std::string_view> bytes) {
    if (!bytes) {
        out.push_back(0);
        return;
    }
    // The added 1 keeps an empty text, written as 1, apart from none.
    write_varint(out, uint64_t{bytes->size()} + 1);
    out.insert(out.end(), bytes->begin(), bytes->end());
}

void write_fixed64(Bytes& out, uint64_t value) {
    for (unsigned i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void write_id(Bytes& out, const Ulid& id) {
    for (unsigned i = 8; i-- > 0;)
        out.push_back(static_cast<uint8_t>(id.hi >> (8 * i)));
    for (unsigned i = 8; i-- > 0;)
        out.push_back(static_cast<uint8_t>(id.lo >> (8 * i)));
}

void write_time(Bytes& out, UtcTime time, int64_t base_millis) {
    // Wrapping arithmetic: the model's times lie far inside the range, and a reader refuses
    // whatever would not.
    const auto delta = static_cast<int64_t>(static_cast<uint64_t>(whole_millis(time)) -
                                            static_cast<uint64_t>(base_millis));
    write_signed(out, delta);
    // Just the part that whole_millis drops; read_time refuses a million or more.
    write_varint(out, time.nanos % 1'000'000);
}

int64_t whole_millis(UtcTime time) {
    // nanos counts forward from seconds, so -2 s with 500,000,000 ns gives -2000 + 500 = -1500.
    // The product is unsigned because signed overflow would be undefined.
    return static_cast<int64_t>(static_cast<uint64_t>(time.seconds) * 1000 +
                                time.nanos / 1'000'000);
}

}  // namespace penloft::core::format
