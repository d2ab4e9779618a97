// The peer table that opens a container's state bytes: every peer the state names, once, so
// that the records after it name peers by index. Free functions over caller-owned buffers.
//
//     count n (LEB128) | n peers, 8 bytes each, little-endian
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"

namespace vorn {

// Writes `peers` in order (an encoder's peer register).
void encode_peer_table(std::span<const PeerID> peers, Bytes& out);

// Reads a table and moves the reader past it. A failure is a DecodeError whose text is
// `context` followed by ": invalid peer table length", ": peer table byte length overflow" or
// ": truncated peer table"; the reader's position is then of no further use.
[[nodiscard]] Result<std::vector<PeerID>, VornError> decode_peer_table(ByteReader& in,
                                                                       std::string_view context);

}  // namespace vorn
