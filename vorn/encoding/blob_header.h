// The export blob: a 22-byte header naming the body's encoding and checking it, then the body.
// Writers build a blob around a body writer; readers refuse a blob whose header is wrong before
// any of its body is decoded. Plain functions; any thread.
//
// Header (offsets in bytes):
//   0   4   magic "vorn"
//   4  12   zero; legacy modes: the first 12 bytes of the MD5 digest of bytes 20..end
//  16   4   modes 3 and 4: xxHash32 (seed "VORN" read little-endian) of bytes 20..end, LE;
//           legacy modes: the last 4 bytes of the MD5 digest
//  20   2   mode, big-endian
//  22   -   body
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"

namespace vorn {

inline constexpr size_t kBlobHeaderLen = 22;

// The mode field of a blob.
enum class EncodeMode : uint16_t {
    LegacyUpdates = 1,
    LegacySnapshot = 2,
    SnapshotBody = 3,
    UpdatesBody = 4,
    // A setting that never stands in a blob.
    Auto = 255,
};

// A blob whose header passed every check.
struct ParsedBlob {
    EncodeMode mode = EncodeMode::UpdatesBody;
    // Bytes 20 to the end: what the checksum covers.
    ByteSpan checked;
    // Bytes 22 to the end.
    ByteSpan body;
};

// Appends the body to the buffer, which already holds the header.
using BodyWriter = std::function<Result<void, VornEncodeError>(Bytes&)>;

// The header for `mode`, the body the writer appends, then the checksum patched in. The body
// writer's error is returned unchanged and the buffer dropped.
[[nodiscard]] Result<Bytes, VornEncodeError> encode_blob_with_header(EncodeMode mode,
                                                                     size_t capacity,
                                                                     const BodyWriter& write_body);

using BlobHeader = std::array<uint8_t, kBlobHeaderLen>;
// Takes bytes as they are written, in order.
using BytesSink = std::function<void(ByteSpan)>;
// Hands the body to the sink it is given, in order.
using StreamedBodyWriter = std::function<Result<void, VornEncodeError>(const BytesSink&)>;

// The same blob as encode_blob_with_header, never held whole: the body goes on to `body` as the
// writer hands it out, and the header that stands before it comes back once the checksum is
// known. The body writer's error is returned unchanged, after whatever it had handed out.
[[nodiscard]] Result<BlobHeader, VornEncodeError> stream_blob_with_header(
    EncodeMode mode, const StreamedBodyWriter& write_body, const BytesSink& body);

// Checks length, magic, mode and checksum, in that order; the first failure decides.
[[nodiscard]] Result<ParsedBlob, VornError> parse_blob_header(ByteSpan blob);

}  // namespace vorn
