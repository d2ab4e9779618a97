/*
 * Frames payloads into checked, optionally compressed chunks and takes such a file apart again.
 * Writing compresses first, then appends length, tag, codec, bytes and check to the caller's
 * buffer. Reading goes in two steps: splitting cuts the frames and records whether each check
 * holds, and check_chunk then refuses a bad check before it undoes the codec. Chunks and borrowed
 * payloads point into the file's bytes, which have to outlive them. When a file ends early, the
 * stored bytes of the cut chunk can go to decompress_prefix, which keeps what it can instead of
 * failing.
 */
#include "penloft/core/format/chunk.h"

#include <algorithm>
#include <memory>

#include <xxhash.h>
#include <zstd.h>

#include "penloft/core/fatal.h"
#include "penloft/core/plain_text/chars.h"
#include "vorn/common/result.h"

namespace penloft::core::format {

namespace {

// Large enough that most payloads come out in one piece and need no joining.
constexpr size_t output_piece = size_t{8} << 20;

// Needs at least four bytes; the callers test the size first.
uint32_t load_u32(ByteSpan bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

void store_u32(Bytes& out, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void store_u16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}


}  // namespace

std::string tag_text(uint32_t tag) {
    // Lowest byte first, which undoes tag_value.
    const uint8_t bytes[4] = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                              static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 24)};
    return utf8_lossy(ByteSpan(bytes));
}

bool is_critical(uint32_t tag) {
    // The first tag byte sits in the low eight bits: "Head" is critical through its 'H'.
    const auto first = static_cast<uint8_t>(tag);
    return first >= 'A' && first <= 'Z';
}

Bytes write_header(uint16_t major, uint16_t minor) {
    Bytes out(magic.begin(), magic.end());
    store_u16(out, major);
    store_u16(out, minor);
    return out;
}

std::expected<Bytes, PayloadTooLarge> write_chunk(uint32_t tag, ByteSpan payload) {
    Bytes out;
    TRY(append_chunk(out, tag, payload));
    return out;
}

// `payload` must not view `out`: the reserve below may move that buffer while `stored` still
// points into it.
std::expected<void, PayloadTooLarge> append_chunk(Bytes& out, uint32_t tag, ByteSpan payload) {
    if (payload.size() > max_payload) return std::unexpected(PayloadTooLarge{});
    // Left unfilled: the bound is about the payload's size, and only the pages the compressed
    // bytes reach are touched.
    const size_t bound = ZSTD_compressBound(payload.size());
    const auto compressed = std::make_unique_for_overwrite<uint8_t[]>(bound);
    const size_t written = ZSTD_compress(compressed.get(), bound, payload.data(), payload.size(), 3);
    if (ZSTD_isError(written)) penloft::fatal("zstd compresses any bytes in memory");
    // A tie stays raw, and so does an empty payload, since even an empty zstd frame takes some
    // bytes.
    const bool use_zstd = written < payload.size();
    const ByteSpan stored = use_zstd ? ByteSpan(compressed.get(), written) : payload;

    const size_t start = out.size();
    out.reserve(start + stored.size() + frame_overhead);
    store_u32(out, static_cast<uint32_t>(stored.size()));
    store_u32(out, tag);
    out.push_back(use_zstd ? codec_zstd : codec_raw);
    out.insert(out.end(), stored.begin(), stored.end());
    // Hashes the bytes just appended, so it has to follow the insert. start + 4 skips the length,
    // and the 5 are the four tag bytes and the codec.
    store_u32(out, XXH32(out.data() + start + 4, stored.size() + 5, 0));
    return {};
}

std::expected<Split, FormatError> split_whole_chunks(ByteSpan file) {
    if (file.size() < header_size || !std::equal(magic.begin(), magic.end(), file.begin()))
        return std::unexpected(FormatError::NotAFile{});
    // The minor number decides nothing here; it only goes into the error.
    const auto major = static_cast<uint16_t>(file[9] | file[10] << 8);
    const auto minor = static_cast<uint16_t>(file[11] | file[12] << 8);
    if (major != FormatError::supported_format)
        return std::unexpected(FormatError::NewerFormat{major, minor});

    Split split;
    for (size_t pos = header_size; pos < file.size();) {
        const ByteSpan rest = file.subspan(pos);
        const uint32_t n = rest.size() >= 4 ? load_u32(rest) : 0;
        // The size test comes before the subtraction, which could wrap otherwise. With n = 10 and
        // 20 bytes left, 20 - 13 = 7 is less than 10, so the chunk is cut.
        if (rest.size() < frame_overhead || rest.size() - frame_overhead < n) {
            CutChunk cut;
            if (rest.size() >= 8) cut.tag = load_u32(rest.subspan(4));
            if (rest.size() >= 9) {
                cut.codec = rest[8];
                // Leaves out whatever there is of the check: in the same case min(10, 11) gives
                // the ten stored bytes and drops the eleventh.
                cut.stored = rest.subspan(9, std::min<size_t>(n, rest.size() - 9));
            }
            split.cut = cut;
            break;
        }
        const ByteSpan checked = rest.subspan(4, size_t{n} + 5);
        Chunk chunk;
        chunk.payload = rest.subspan(9, n);
        chunk.length = n;
        chunk.tag = load_u32(checked);
        chunk.codec = checked[4];
        // A failed check is only recorded; splitting goes on, and the next chunk is still found
        // through n.
        chunk.check_ok = XXH32(checked.data(), checked.size(), 0) == load_u32(rest.subspan(9 + n));
        split.chunks.push_back(chunk);
        pos += size_t{n} + frame_overhead;
    }
    return split;
}

std::expected<std::vector<Chunk>, FormatError> split_chunks(ByteSpan file) {
    Split split = TRY(split_whole_chunks(file));
    if (split.cut) return std::unexpected(FormatError::Truncated{});
    return std::move(split.chunks);
}

// `offset` must not pass the payload's end. An empty owned_ means a borrowed or an empty payload,
// and copying from the view serves both. view_ is cleared because the buffer it showed goes to the
// caller.
Bytes Payload::take_from(size_t offset) && {
    if (owned_.empty()) return Bytes(view_.begin() + offset, view_.end());
    owned_.erase(owned_.begin(), owned_.begin() + static_cast<std::ptrdiff_t>(offset));
    view_ = {};
    return std::move(owned_);
}

Decoded<Payload> check_chunk(const Chunk& chunk) {
    // The check covers the codec byte too, so an unknown codec is reported only for a chunk whose
    // check holds.
    if (!chunk.check_ok) return std::unexpected(reason::check_mismatch);
    switch (chunk.codec) {
        case codec_raw:
            return Payload::borrowed(chunk.payload);
        case codec_zstd:
            return Payload::owned(TRY(decompress_frame(chunk.payload)));
        default:
            return std::unexpected(reason::unknown_codec);
    }
}

// Feeds the frame to the decoder until it ends, with the declared size as the limit on output: 20
// MiB comes in pieces of 8, 8 and 4.
Decoded<Bytes> decompress_frame(ByteSpan stored) {
    const unsigned long long declared = ZSTD_getFrameContentSize(stored.data(), stored.size());
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR ||
        declared > max_payload)
        return std::unexpected(reason::zstd_no_size);

    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(),
                                                                       ZSTD_freeDCtx);
    if (!context) penloft::fatal("zstd makes a decompression context");
    // zstd's own buffer holds the lesser of the window and the declared size, which is capped
    // already, so any window a writer may choose fits the same bound.
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax,
                           ZSTD_dParam_getBounds(ZSTD_d_windowLogMax).upperBound);
    // The output comes in pieces made as the frame fills them, so a forged size reserves
    // nothing, and the pieces are joined once at the end.
    const auto limit = static_cast<size_t>(declared);
    std::vector<Bytes> full;
    Bytes piece;
    size_t filled = 0;
    size_t produced = 0;
    ZSTD_inBuffer in{stored.data(), stored.size(), 0};
    for (;;) {
        if (filled == piece.size() && produced < limit) {
            if (!piece.empty()) full.push_back(std::move(piece));
            piece = Bytes(std::min(output_piece, limit - produced));
            filled = 0;
        }
        // Past the declared size only this byte is offered, to see whether the frame goes on.
        uint8_t spare = 0;
        // True once the declared size is reached, and from the first round when that size is zero.
        const bool into_spare = filled == piece.size();
        ZSTD_outBuffer dst = into_spare ? ZSTD_outBuffer{&spare, 1, 0}
                                        : ZSTD_outBuffer{piece.data(), piece.size(), filled};
        const size_t in_before = in.pos;
        const size_t hint = ZSTD_decompressStream(context.get(), &dst, &in);
        if (ZSTD_isError(hint)) return std::unexpected(reason::zstd_fails);
        // Output past the declared size does not fit, as in a one-shot call into it.
        if (into_spare && dst.pos != 0) return std::unexpected(reason::zstd_fails);
        // A truncated frame ends up taking no input and making no output; this is how the loop
        // notices it.
        const bool progressed = in.pos != in_before || (!into_spare && dst.pos != filled);
        if (!into_spare) {
            produced += dst.pos - filled;
            filled = dst.pos;
        }
        // Zero marks a frame's end; input left after it goes back to the decoder rather than being
        // ignored.
        if (hint == 0 && in.pos == in.size) break;
        if (!progressed) return std::unexpected(reason::zstd_fails);
    }
    // Only too little output can fail here: the pieces never add up to more than the limit, and a
    // spare byte has already been refused.
    if (produced != limit) return std::unexpected(reason::zstd_wrong_size);
    piece.resize(filled);
    // Up to output_piece bytes there is a single piece, handed over without joining.
    if (full.empty()) return piece;
    Bytes out;
    out.reserve(produced);
    for (const Bytes& done : full)
        out.insert(out.end(), done.begin(), done.end());
    out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// An error ends the loop instead of failing the call, so bytes gathered before a damaged block are
// kept. Nothing tells the caller how much is missing, or whether an error or the input's end
// stopped it.
Bytes decompress_prefix(ByteSpan stored) {
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(),
                                                                       ZSTD_freeDCtx);
    if (!context) penloft::fatal("zstd makes a decompression context");
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax,
                           ZSTD_dParam_getBounds(ZSTD_d_windowLogMax).upperBound);
    Bytes out;
    Bytes piece(std::min<size_t>(output_piece, max_payload));
    ZSTD_inBuffer in{stored.data(), stored.size(), 0};
    // The frame's end is missing: every block that came whole gives its bytes, then the
    // decoder waits for input that never comes.
    while (out.size() < max_payload) {
        // The last round is offered only the room that is left, so `out` can reach max_payload but
        // not pass it.
        ZSTD_outBuffer dst{piece.data(), std::min<size_t>(piece.size(), max_payload - out.size()), 0};
        const size_t in_before = in.pos;
        const size_t hint = ZSTD_decompressStream(context.get(), &dst, &in);
        if (ZSTD_isError(hint)) break;
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(dst.pos));
        if (hint == 0 || (dst.pos == 0 && in.pos == in_before)) break;
    }
    return out;
}

}  // namespace penloft::core::format
