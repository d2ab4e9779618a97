// The byte form in which the change store keeps a version vector: the entry count (LEB128),
// then per entry the peer (LEB128 u64) and the counter (zigzag u32 varint). Entries go out in
// ascending peer order. Functions keep no state; any thread.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/encoding/block_errors.h"

namespace vorn {

Bytes encode_version_vector(const VersionVector& vv);
// Bytes after the last entry are ignored; room for at most 65,536 entries is reserved ahead,
// whatever the count says.
[[nodiscard]] Result<VersionVector, BlockParseError> decode_version_vector(ByteSpan bytes);

}  // namespace vorn
