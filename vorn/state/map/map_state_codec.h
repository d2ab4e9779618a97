// The stored bytes of a map container. The container's entry holds a value part, the live
// keys with their values, which the entry's own reader decodes; then this state part, which
// adds what the value cannot tell: the deleted keys and who last wrote each key, when.
// Functions keep no state; any thread.
//
//   deleted keys   LEB128 count d, then d keys as LEB128 byte length and UTF-8 bytes, in key
//                  order
//   peer table     LEB128 count p, then p peers as u64 little-endian, in order of first
//                  appearance over all entries in key order
//   entries        per key of the value part and of the deleted keys, in key order:
//                  peer index (LEB128), lamport (LEB128, at most 0xFFFFFFFF)
// Nothing follows the last entry. Key order is by the bytes of the UTF-8 text, a prefix first.
#pragma once

#include <map>
#include <string>

#include "vorn/common/bytes.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/state/map/map_state.h"

namespace vorn {

// A new state from the decoded value part (a map value) and the state part. Failures are
// DecodeErrors: "Decode map keys_with_none_value failed" when the deleted keys cannot be read;
// the peer table's texts after "Decode map state failed"; "Decode map state failed: " and
// "invalid integer", "lamport overflow" or "peer index out of range" for an entry; and
// "Decode map state failed" alone for bytes after the last entry or a value that is not a map.
// A key both live and deleted ends deleted, with the id of its second record.
[[nodiscard]] Result<MapState, VornError> decode_map_state(ContainerIdx idx, const VornValue& value,
                                                           ByteSpan state_part);
// The same with the live keys as a container entry's reader keeps them.
using LiveEntries = std::map<std::string, VornValue, std::less<>>;
[[nodiscard]] Result<MapState, VornError> decode_map_state(ContainerIdx idx,
                                                           const LiveEntries& live,
                                                           ByteSpan state_part);

}  // namespace vorn
