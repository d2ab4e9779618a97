/*
 * Writes and checks the fixed header in front of an export body. Both writers fill in the magic
 * and the mode, run the caller's body writer, and store the checksum last because it covers mode
 * and body. The buffered writer patches it into the finished buffer; the streaming one feeds a
 * running hash while the pieces go by and returns the header afterwards. The parser recomputes the
 * checksum over the same range, choosing the algorithm by mode.
 */
#include "vorn/encoding/blob_header.h"

#include <algorithm>
#include <array>

#include <nettle/md5.h>
#include <xxhash.h>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

constexpr std::array<uint8_t, 4> kMagic = {'v', 'o', 'r', 'n'};
// The first letter lands in the lowest byte, so the value is 0x4E524F56. The letters are upper
// case, unlike those of the magic.
constexpr uint32_t kChecksumSeed =
    uint32_t{'V'} | uint32_t{'O'} << 8 | uint32_t{'R'} << 16 | uint32_t{'N'} << 24;
constexpr size_t kChecksumAt = 16;
constexpr size_t kModeAt = 20;

uint32_t blob_checksum(ByteSpan checked) {
    return XXH32(checked.data(), checked.size(), kChecksumSeed);
}

// High byte first, so mode 3 becomes 00 03. The checksum in the same header is stored the other
// way round.
std::array<uint8_t, 2> mode_bytes(EncodeMode mode) {
    const auto raw = static_cast<uint16_t>(mode);
    return {static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw)};
}

// Low byte first: 0x11223344 is stored as 44 33 22 11. The loop in parse_blob_header must mirror
// this order.
void put_checksum(uint32_t sum, uint8_t* at) {
    for (size_t i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(sum >> (8 * i));
}

std::array<uint8_t, MD5_DIGEST_SIZE> md5_of(ByteSpan checked) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, checked.size(), checked.data());
    std::array<uint8_t, MD5_DIGEST_SIZE> digest{};
    md5_digest(&ctx, digest.size(), digest.data());
    return digest;
}

}  // namespace

// The mode is not checked here. Only SnapshotBody and UpdatesBody give a blob that
// parse_blob_header accepts, since it compares the legacy modes with an MD5 digest.
Result<Bytes, VornEncodeError> encode_blob_with_header(EncodeMode mode, size_t capacity,
                                                       const BodyWriter& write_body) {
    Bytes out(kBlobHeaderLen, 0);
    out.reserve(capacity);
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    const std::array<uint8_t, 2> raw = mode_bytes(mode);
    std::copy(raw.begin(), raw.end(), out.begin() + kModeAt);
    TRY(write_body(out));
    // The data pointer is taken only now, because appending the body may have moved the buffer.
    put_checksum(blob_checksum(ByteSpan(out).subspan(kModeAt)), out.data() + kChecksumAt);
    return out;
}

Result<BlobHeader, VornEncodeError> stream_blob_with_header(EncodeMode mode,
                                                            const StreamedBodyWriter& write_body,
                                                            const BytesSink& body) {
    BlobHeader header{};
    std::copy(kMagic.begin(), kMagic.end(), header.begin());
    const std::array<uint8_t, 2> raw = mode_bytes(mode);
    std::copy(raw.begin(), raw.end(), header.begin() + kModeAt);
    XXH32_state_t* check = XXH32_createState();
    if (!check) fatal("the checksum of a streamed blob has room");
    XXH32_reset(check, kChecksumSeed);
    // The mode bytes go in before any piece, as they precede the body in the checked range. How
    // the body is cut into pieces does not change the sum.
    XXH32_update(check, raw.data(), raw.size());
    Result<void, VornEncodeError> written = write_body([&](ByteSpan piece) {
        XXH32_update(check, piece.data(), piece.size());
        body(piece);
    });
    // The state is freed before the error check so that a failed body writer does not leak it.
    const uint32_t sum = XXH32_digest(check);
    XXH32_freeState(check);
    if (!written) return std::unexpected(std::move(written).error());
    put_checksum(sum, header.data() + kChecksumAt);
    return header;
}

Result<ParsedBlob, VornError> parse_blob_header(ByteSpan blob) {
    if (blob.size() < kBlobHeaderLen)
        return std::unexpected(VornError::DecodeError{"Invalid import data"});
    if (!std::equal(kMagic.begin(), kMagic.end(), blob.begin()))
        return std::unexpected(VornError::DecodeError{"Invalid magic bytes"});
    const uint16_t raw = static_cast<uint16_t>(blob[kModeAt] << 8 | blob[kModeAt + 1]);
    // Auto (bytes 00 FF) needs its own test ahead of the range check, which would report it as a
    // future encoding.
    if (raw == static_cast<uint16_t>(EncodeMode::Auto))
        return std::unexpected(
            VornError::DecodeError{"Invalid import mode `Auto` in encoded blob"});
    if (raw < 1 || raw > 4) return std::unexpected(VornError::IncompatibleFutureEncodingError{raw});
    const auto mode = static_cast<EncodeMode>(raw);
    const ByteSpan checked = blob.subspan(kModeAt);
    if (mode == EncodeMode::LegacyUpdates || mode == EncodeMode::LegacySnapshot) {
        // The 16 digest bytes fill offsets 4 to 19, up to the mode field.
        const auto digest = md5_of(checked);
        if (!std::equal(digest.begin(), digest.end(), blob.begin() + 4))
            return std::unexpected(VornError::DecodeChecksumMismatchError{});
    } else {
        uint32_t stored = 0;
        for (size_t i = 0; i < 4; ++i)
            stored |= uint32_t{blob[kChecksumAt + i]} << (8 * i);
        if (stored != blob_checksum(checked))
            return std::unexpected(VornError::DecodeChecksumMismatchError{});
    }
    return ParsedBlob{mode, checked, blob.subspan(kBlobHeaderLen)};
}

}  // namespace vorn
