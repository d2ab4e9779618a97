// The primitive encodings every payload of the binary document file is built from: LEB128
// varints (at most 10 bytes), zigzag numbers, blocks (a varint count, then the bytes), strs
// (blocks of UTF-8), optional strings (0 for none, else the length + 1 and the bytes), fixed
// little-endian 64-bit numbers, ULIDs as 16 bytes most significant first, and times relative
// to a base in milliseconds. Readers run over a Cursor and fail with a short reason; writers
// append to a growing buffer and cannot fail. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "penloft/core/model/ulid.h"
#include "penloft/core/model/utc_time.h"
#include "vorn/common/bytes.h"

namespace penloft::core::format {

using vorn::Bytes;
using vorn::ByteSpan;

// Why a payload cannot be decoded: one of the fixed texts below or of a payload's own reader.
// The file reader shows it after "the <tag> chunk is damaged: ".
using Reason = std::string_view;
template <class T>
using Decoded = std::expected<T, Reason>;

namespace reason {
inline constexpr Reason ends_early = "it ends early";
inline constexpr Reason number_past_64_bits = "a number runs past 64 bits";
inline constexpr Reason string_not_utf8 = "a string is not UTF-8";
inline constexpr Reason time_out_of_range = "a time is out of range";
inline constexpr Reason nanos_past_millisecond = "a time's nanoseconds pass a millisecond";
}  // namespace reason

// A read position over borrowed bytes. Every read checks that its bytes lie before the end and
// fails with reason::ends_early otherwise.
class Cursor {
public:
    explicit Cursor(ByteSpan bytes) : bytes_(bytes) {}

    size_t position() const { return pos_; }
    size_t remaining() const { return bytes_.size() - pos_; }
    bool at_end() const { return pos_ == bytes_.size(); }

    Decoded<uint8_t> read_byte();
    // The next n bytes, borrowed.
    Decoded<ByteSpan> read_bytes(uint64_t n);

private:
    ByteSpan bytes_;
    size_t pos_ = 0;
};

// The tenth byte contributes only its lowest bit; its high bit set is reason::number_past_64_bits.
Decoded<uint64_t> read_varint(Cursor& in);
Decoded<int64_t> read_signed(Cursor& in);
Decoded<ByteSpan> read_block(Cursor& in);
Decoded<std::string_view> read_str(Cursor& in);
// None for the stored 0.
Decoded<std::optional<std::string>> read_string(Cursor& in);
Decoded<uint64_t> read_fixed64(Cursor& in);
Decoded<Ulid> read_id(Cursor& in);
// Only instants of the years -262,143 to 262,142 are accepted.
Decoded<UtcTime> read_time(Cursor& in, int64_t base_millis);

void write_varint(Bytes& out, uint64_t value);
void write_signed(Bytes& out, int64_t value);
void write_block(Bytes& out, ByteSpan bytes);
void write_str(Bytes& out, std::string_view text);
// The optional-string form.
void write_bytes(Bytes& out, std::optional<std::string_view> bytes);
void write_fixed64(Bytes& out, uint64_t value);
void write_id(Bytes& out, const Ulid& id);
void write_time(Bytes& out, UtcTime time, int64_t base_millis);

// Whole milliseconds since the Unix epoch, rounded down.
int64_t whole_millis(UtcTime time);

}  // namespace penloft::core::format
