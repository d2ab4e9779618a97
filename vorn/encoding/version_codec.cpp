/*
 * Writes a version vector as a counted list of peer and counter pairs and reads it back,
 * rebuilding the vector only once all counted entries have been read.
 */
#include "vorn/encoding/version_codec.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vorn/common/leb128.h"
#include "vorn/encoding/id_varint.h"

namespace vorn {

namespace {

constexpr uint64_t kMaxReservedEntries = 65536;

}  // namespace

Bytes encode_version_vector(const VersionVector& vv) {
    std::vector<std::pair<PeerID, Counter>> entries(vv.begin(), vv.end());
    // Fixes the order, so that equal vectors give equal bytes.
    std::sort(entries.begin(), entries.end());
    Bytes out;
    write_leb128(out, entries.size());
    for (const auto& [peer, counter] : entries)
        encode_id_varint(out, peer, counter);
    return out;
}

Result<VersionVector, BlockParseError> decode_version_vector(ByteSpan bytes) {
    ByteReader in(bytes);
    // The lambda lets TRY leave with a serial error from either read, which is turned into a
    // BlockParseError in one place below.
    const auto read = [&]() -> SerialResult<VersionVector> {
        const uint64_t count = TRY(read_leb128_u64(in));
        std::vector<std::pair<PeerID, Counter>> entries;
        entries.reserve(std::min(count, kMaxReservedEntries));
        for (uint64_t i = 0; i < count; ++i) {
            const ID id = TRY(decode_id_varint(in));
            entries.emplace_back(id.peer, id.counter);
        }
        return VersionVector::collect_from(entries);
    };
    auto vv = read();
    if (!vv) return std::unexpected(block_parse_error(vv.error()));
    return std::move(*vv);
}

}  // namespace vorn
