// The varint form of an ID inside the engine's byte forms (frontiers, cursors, state entries):
// the peer as a LEB128 u64, then the counter zigzagged as a u32 varint. (300, -1) is AC 02 01.
// Container IDs have a varint form of their own: decode_container_id_varint in
// vorn/common/value_codec.h. Functions keep no state; any thread.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/ids.h"

namespace vorn {

void encode_id_varint(Bytes& out, PeerID peer, Counter counter);
// UnexpectedEnd, or BadVarint for a peer past 10 bytes or a counter past 5.
SerialResult<ID> decode_id_varint(ByteReader& in);

}  // namespace vorn
