/*
 * Packs a block body into one LZ4 frame and unpacks it again; the frame structure is handled here,
 * while the LZ4 library codes the bytes inside each frame block. Writing appends a header, the
 * chunks and a zero end mark to the caller's buffer. Reading checks the header and each block's
 * length before decoding, and appends block by block. A failure can therefore leave partial output
 * behind, which decompress_block cuts off again.
 */
#include "vorn/kv_store/compress.h"

#include <algorithm>
#include <memory>
#include <string>

#include <lz4.h>
#include <xxhash.h>

#include "vorn/kv_store/coding.h"

namespace vorn::kv {

namespace {

// LZ4 frame layout:
//   magic u32 0x184D2204 | FLG | BD | [content size u64] | [dict id u32] | header checksum u8
//   { block size u32 (bit 31: stored raw) | data | [block checksum u32] }* | end mark u32 0
//   | [content checksum u32]
// FLG: bits 7-6 version 01, 5 independent blocks, 4 block checksums, 3 content size,
// 2 content checksum, 1 reserved, 0 dict id. BD: bits 6-4 block maximum size code (4 to 7).
constexpr uint32_t kFrameMagic = 0x184D2204;
constexpr uint8_t kFlgIndependent = 0x20;
constexpr uint8_t kFlgBlockChecksum = 0x10;
constexpr uint8_t kFlgContentSize = 0x08;
constexpr uint8_t kFlgContentChecksum = 0x04;
constexpr uint8_t kFlgDictId = 0x01;
constexpr uint32_t kRawBlockBit = 0x80000000u;
// An LZ4 block never expands its input by more than this factor.
constexpr size_t kMaxExpansion = 255;
// LZ4 matches reach back less than 64 KB, so no more earlier output than this is needed to decode
// a linked block.
constexpr size_t kLinkWindow = 64 * 1024;

// Code 4 gives 1 << 16, or 64 KB; 5 gives 256 KB, 6 gives 1 MB and 7 gives 4 MB.
size_t block_max_size(uint8_t code) {
    return size_t(1) << (8 + 2 * code);
}

// The second-lowest byte of the hash. The descriptor runs from FLG up to the checksum byte,
// without the magic.
uint8_t header_checksum(ByteSpan descriptor) {
    return uint8_t(XXH32(descriptor.data(), descriptor.size(), 0) >> 8);
}

void compress_frame(Bytes& out, ByteSpan body) {
    // A 70,000-byte body gets code 5 and goes out as one block; only a body above 4 MB is split
    // into several.
    const uint8_t code = body.size() <= 65'536 ? 4 : body.size() <= 262'144 ? 5 : 7;
    const size_t chunk_max = block_max_size(code);
    put_u32_le(out, kFrameMagic);
    const size_t descriptor = out.size();
    // Version 01 with independent blocks, which holds because each chunk is compressed on its own
    // below.
    out.push_back(0x60);
    out.push_back(uint8_t(code << 4));
    out.push_back(header_checksum(ByteSpan(out).subspan(descriptor, 2)));
    // A packed chunk is shorter than the chunk; the scratch is not zeroed, since it is written
    // before it is read.
    const auto scratch = std::make_unique_for_overwrite<char[]>(std::min(chunk_max, body.size()));
    for (size_t pos = 0; pos < body.size(); pos += chunk_max) {
        const size_t n = std::min(chunk_max, body.size() - pos);
        const char* src = reinterpret_cast<const char*>(body.data() + pos);
        // A block that does not shrink is stored raw.
        const int packed = n < 2 ? 0 : LZ4_compress_default(src, scratch.get(), int(n), int(n - 1));
        // LZ4 returns 0 when its output does not fit the n - 1 bytes it was offered, which is how
        // a chunk that would not shrink is noticed.
        if (packed > 0) {
            put_u32_le(out, uint32_t(packed));
            out.insert(out.end(), scratch.get(), scratch.get() + packed);
        } else {
            put_u32_le(out, uint32_t(n) | kRawBlockBit);
            out.insert(out.end(), body.begin() + pos, body.begin() + pos + n);
        }
    }
    // An empty body skips the loop, so its frame is the 7 header bytes and this mark, 11 bytes in
    // all.
    put_u32_le(out, 0);
}

using FrameResult = Result<void, std::string_view>;

FrameResult decompress_frame(Bytes& out, ByteSpan frame, size_t max_len) {
    ByteReader in(frame);
    auto magic = read_u32_le(in);
    if (!magic || *magic != kFrameMagic) return std::unexpected("LZ4 frame: unknown frame magic");
    const size_t descriptor = in.position();
    auto flg = read_u8(in);
    auto bd = read_u8(in);
    if (!flg || !bd) return std::unexpected("LZ4 frame: the frame header ends early");
    if ((*flg >> 6) != 1) return std::unexpected("LZ4 frame: unsupported frame version");
    // In BD the mask 0x8F covers bit 7 and bits 3-0, leaving just the size code free to vary.
    if ((*flg & 0x02) || (*bd & 0x8F)) return std::unexpected("LZ4 frame: reserved bits are set");
    const uint8_t code = (*bd >> 4) & 0x07;
    if (code < 4) return std::unexpected("LZ4 frame: invalid block maximum size");
    std::optional<uint64_t> content_size;
    if (*flg & kFlgContentSize) {
        auto low = read_u32_le(in);
        auto high = read_u32_le(in);
        if (!low || !high) return std::unexpected("LZ4 frame: the frame header ends early");
        content_size = uint64_t(*high) << 32 | *low;
        // Refuses an oversized frame before decoding any of it. The declared size is compared with
        // the real one at the end.
        if (*content_size > max_len) return std::unexpected("LZ4 frame: content is too large");
    }
    // The id is read so that the header span below includes it; its value is not used.
    if ((*flg & kFlgDictId) && !read_u32_le(in)) {
        return std::unexpected("LZ4 frame: the frame header ends early");
    }
    const ByteSpan header = frame.subspan(descriptor, in.position() - descriptor);
    auto hc = read_u8(in);
    if (!hc) return std::unexpected("LZ4 frame: the frame header ends early");
    if (*hc != header_checksum(header))
        return std::unexpected("LZ4 frame: header checksum mismatch");

    const size_t block_max = block_max_size(code);
    const bool linked = !(*flg & kFlgIndependent);
    const size_t start = out.size();
    while (true) {
        auto word = read_u32_le(in);
        if (!word) return std::unexpected("LZ4 frame: the frame ends early");
        // Only a whole zero word ends the frame; a raw block of length 0 reads as 0x80000000 and
        // does not.
        if (*word == 0) break;
        const size_t n = *word & ~kRawBlockBit;
        if (n > block_max) return std::unexpected("LZ4 frame: a block is larger than its maximum");
        auto data = read_bytes(in, n);
        if (!data) return std::unexpected("LZ4 frame: the frame ends early");
        // The sum covers the stored bytes, so it is checked before they are decompressed.
        if (*flg & kFlgBlockChecksum) {
            auto sum = read_u32_le(in);
            if (!sum) return std::unexpected("LZ4 frame: the frame ends early");
            if (*sum != XXH32(data->data(), n, 0)) {
                return std::unexpected("LZ4 frame: block checksum mismatch");
            }
        }
        const size_t produced = out.size() - start;
        // Cannot wrap: both ways of appending below stay within room, so produced never passes
        // max_len.
        const size_t room = max_len - produced;
        if (*word & kRawBlockBit) {
            if (n > room) return std::unexpected("LZ4 frame: content is too large");
            out.insert(out.end(), data->begin(), data->end());
            continue;
        }
        // The block is decompressed into a scratch that is not zeroed first: a block is mostly
        // far shorter than the room it may take, and zeroing all that room cost more than the
        // decompression itself.
        const size_t cap = std::min({block_max, room, n * kMaxExpansion});
        const auto scratch = std::make_unique_for_overwrite<char[]>(cap);
        const char* src = reinterpret_cast<const char*>(data->data());
        // A linked block may copy from the output of earlier blocks. The window is limited to what
        // this frame has produced, so bytes the caller already had in out are not used as history;
        // the first block has no window.
        const size_t window = linked ? std::min(produced, kLinkWindow) : 0;
        const int got =
            window == 0
                ? LZ4_decompress_safe(src, scratch.get(), int(n), int(cap))
                : LZ4_decompress_safe_usingDict(
                      src, scratch.get(), int(n), int(cap),
                      reinterpret_cast<const char*>(out.data() + out.size() - window), int(window));
        // LZ4 reports a full buffer and malformed data alike with a negative result, so the
        // message goes by which limit set the cap.
        if (got < 0) {
            return std::unexpected(cap == room ? "LZ4 frame: content is too large"
                                               : "LZ4 frame: a compressed block is malformed");
        }
        out.insert(out.end(), scratch.get(), scratch.get() + got);
    }
    const size_t total = out.size() - start;
    if (content_size && *content_size != total) {
        return std::unexpected("LZ4 frame: content size does not match");
    }
    // This sum covers the decoded bytes of this frame alone, hence the start offset.
    if (*flg & kFlgContentChecksum) {
        auto sum = read_u32_le(in);
        if (!sum) return std::unexpected("LZ4 frame: the frame ends early");
        if (*sum != XXH32(out.data() + start, total, 0)) {
            return std::unexpected("LZ4 frame: content checksum mismatch");
        }
    }
    // A stored body is exactly one frame, so even a valid second frame is refused.
    if (!in.empty()) return std::unexpected("LZ4 frame: bytes follow the end of the frame");
    return {};
}

}  // namespace

std::optional<CompressionType> compression_type_from_u8(uint8_t code) {
    switch (code) {
        case 0:
            return CompressionType::None;
        case 1:
            return CompressionType::LZ4;
        default:
            return std::nullopt;
    }
}

void debug_fmt(DebugOut& out, CompressionType type) {
    out.write(type == CompressionType::None ? "None" : "LZ4");
}

void compress_block(Bytes& out, ByteSpan body, CompressionType type) {
    if (type == CompressionType::None) {
        out.insert(out.end(), body.begin(), body.end());
        return;
    }
    compress_frame(out, body);
}

Result<void, VornError> decompress_block(Bytes& out, ByteSpan stored, CompressionType type,
                                         size_t max_len) {
    if (type == CompressionType::None) {
        if (stored.size() > max_len) return std::unexpected(invalid_bytes());
        out.insert(out.end(), stored.begin(), stored.end());
        return {};
    }
    const size_t start = out.size();
    auto done = decompress_frame(out, stored, max_len);
    if (!done) {
        // Blocks decoded before the failure are already in out; cutting back to start leaves the
        // caller's earlier bytes as they were.
        out.resize(start);
        return std::unexpected(VornError::DecodeError{std::string(done.error())});
    }
    return {};
}

}  // namespace vorn::kv
