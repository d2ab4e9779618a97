/*
 * Writes and reads an ID as two varints; zigzag keeps counters near zero short on both sides, so
 * -2 is stored as 3.
 */
#include "vorn/encoding/id_varint.h"

#include "vorn/common/leb128.h"

namespace vorn {

void encode_id_varint(Bytes& out, PeerID peer, Counter counter) {
    write_leb128(out, peer);
    write_leb128(out, zigzag_encode32(counter));
}

SerialResult<ID> decode_id_varint(ByteReader& in) {
    const PeerID peer = TRY(read_leb128_u64(in));
    const uint32_t counter = TRY(read_leb128_u32(in));
    return ID{peer, zigzag_decode32(counter)};
}

}  // namespace vorn
