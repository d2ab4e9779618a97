// The container of the binary document file: a 13-byte header, then chunks one after another
// to the end of the file. Pure functions over buffers the caller owns, any thread.
//
//   header:  0x89 "PLFT" 0x0D 0x0A 0x1A 0x0A | major u16 LE | minor u16 LE
//   chunk:   n u32 LE | tag (4 ASCII bytes) | codec u8 | n stored bytes | check u32 LE
//
// The codec is 0 for a payload stored as is, 1 for one zstd frame that declares its size. The
// check is the xxHash32 (seed 0) of the tag, the codec byte and the stored bytes; the length
// is not covered. A tag whose first byte is a capital letter is critical: a reader that does
// not know it refuses the file; any other unknown tag is skipped.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/format/codec.h"
#include "penloft/core/format/errors.h"

namespace penloft::core::format {

// The header's first nine bytes, which tell the file apart from any other.
inline constexpr std::array<uint8_t, 9> magic = {0x89, 'P', 'L', 'F', 'T', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr size_t header_size = 13;
inline constexpr size_t frame_overhead = 13;
inline constexpr uint16_t written_major = 1;
inline constexpr uint16_t written_minor = 2;
// No chunk payload decompresses to more, so that a small file cannot ask for gigabytes; the
// writer frames none larger, so that every file it writes reads back.
inline constexpr uint64_t max_payload = uint64_t{256} << 20;

inline constexpr uint8_t codec_raw = 0;
inline constexpr uint8_t codec_zstd = 1;

// The four tag bytes as one number: a little-endian load.
constexpr uint32_t tag_value(std::string_view four) {
    return uint32_t{static_cast<uint8_t>(four[0])} | uint32_t{static_cast<uint8_t>(four[1])} << 8 |
           uint32_t{static_cast<uint8_t>(four[2])} << 16 |
           uint32_t{static_cast<uint8_t>(four[3])} << 24;
}

inline constexpr uint32_t tag_head = tag_value("Head");
inline constexpr uint32_t tag_read = tag_value("Read");
inline constexpr uint32_t tag_path = tag_value("Path");
inline constexpr uint32_t tag_step = tag_value("Step");
inline constexpr uint32_t tag_hist = tag_value("Hist");

// The tag bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string tag_text(uint32_t tag);
bool is_critical(uint32_t tag);

namespace reason {
inline constexpr Reason check_mismatch = "its check does not match its bytes";
inline constexpr Reason unknown_codec = "it is stored with a codec this reader does not know";
inline constexpr Reason zstd_no_size = "its zstd frame does not say how large it is";
inline constexpr Reason zstd_fails = "its zstd frame does not decompress";
inline constexpr Reason zstd_wrong_size = "its zstd frame is not the size it says";
}  // namespace reason

// One framed chunk as split from a file; its payload borrows from the file's bytes.
struct Chunk {
    ByteSpan payload;
    uint32_t length = 0;
    uint32_t tag = 0;
    uint8_t codec = 0;
    bool check_ok = false;
};

// A chunk's payload: borrowed from the file when stored as is, owned when decompressed.
// Move-only, so that the view never outlives what it shows.
class Payload {
public:
    static Payload borrowed(ByteSpan bytes) { return Payload(bytes, {}); }
    static Payload owned(Bytes bytes) {
        const ByteSpan view(bytes);
        return Payload(view, std::move(bytes));
    }
    Payload(Payload&&) noexcept = default;
    Payload& operator=(Payload&&) noexcept = default;
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;

    ByteSpan bytes() const { return view_; }
    // The bytes from `offset` on as a vector of their own: an owned payload gives up its
    // buffer, a borrowed one is copied.
    Bytes take_from(size_t offset) &&;

private:
    Payload(ByteSpan view, Bytes owned) : owned_(std::move(owned)), view_(view) {}
    // A vector's move keeps its buffer, so view_ stays valid.
    Bytes owned_;
    ByteSpan view_;
};

// The header's 13 bytes.
Bytes write_header(uint16_t major, uint16_t minor);

// A payload above max_payload.
struct PayloadTooLarge {
    bool operator==(const PayloadTooLarge&) const = default;
};
// The framed chunk: zstd at level 3 when that is strictly shorter, else the payload as is.
std::expected<Bytes, PayloadTooLarge> write_chunk(uint32_t tag, ByteSpan payload);
// The same framed chunk put at the end of `out`, a file being written, without a copy of its
// own on the way; `out` is left as it was when the payload is too large.
[[nodiscard]] std::expected<void, PayloadTooLarge> append_chunk(Bytes& out, uint32_t tag,
                                                                ByteSpan payload);

// Checks the header and cuts the rest into chunks in file order: NotAFile, NewerFormat or
// Truncated. The chunks borrow from `file`.
std::expected<std::vector<Chunk>, FormatError> split_chunks(ByteSpan file);

// What is left of a chunk that the file's end cuts off: its tag and codec when the frame got
// that far, and the stored bytes it had room for.
struct CutChunk {
    std::optional<uint32_t> tag;
    std::optional<uint8_t> codec;
    ByteSpan stored;
};
struct Split {
    std::vector<Chunk> chunks;
    std::optional<CutChunk> cut;
};
// Like split_chunks, but a file that ends inside a chunk gives the whole chunks before it and
// what is left of the cut one.
std::expected<Split, FormatError> split_whole_chunks(ByteSpan file);

// The payload once its check holds and its codec is undone.
Decoded<Payload> check_chunk(const Chunk& chunk);

// One zstd frame whose declared size is at most max_payload, with any window. The output is
// made as the frame produces it, so a forged size reserves nothing, and copied at most once.
Decoded<Bytes> decompress_frame(ByteSpan stored);
// As much of a zstd frame that ends early as its whole blocks give, at most max_payload bytes.
Bytes decompress_prefix(ByteSpan stored);

}  // namespace penloft::core::format
