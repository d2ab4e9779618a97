// Compression of a block table's data blocks: none, or one frame of the LZ4 Frame Format per
// block, written and read here over the LZ4 block coder. Plain functions, any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"

namespace vorn::kv {

enum class CompressionType : uint8_t { None = 0, LZ4 = 1 };

// Codes 0 and 1; any other code is refused.
std::optional<CompressionType> compression_type_from_u8(uint8_t code);
// None / LZ4
void debug_fmt(DebugOut& out, CompressionType type);

// Appends the body raw (None) or as one LZ4 frame (LZ4): FLG 0x60, no checksums, no content
// size, blocks of the smallest maximum size among 64 KB, 256 KB and 4 MB that holds the body.
void compress_block(Bytes& out, ByteSpan body, CompressionType type);

// Appends the raw body of a stored body. A frame may use any option of the format; its
// output is refused once it would pass max_len bytes, so hostile frames cannot make the
// reader allocate more than the caller allows (and never more than 255 bytes per input byte).
// Failures are DecodeError with the frame decoder's message.
[[nodiscard]] Result<void, VornError> decompress_block(Bytes& out, ByteSpan stored,
                                                       CompressionType type, size_t max_len);

}  // namespace vorn::kv
