/*
 * Writes and reads a counted list of peer ids. Bytes are built by shifting, so the layout does not
 * depend on the host's byte order.
 */
#include "vorn/state/peer_table.h"

#include <fmt/format.h>

#include "vorn/common/leb128.h"

namespace vorn {

void encode_peer_table(std::span<const PeerID> peers, Bytes& out) {
    write_leb128(out, peers.size());
    for (const PeerID peer : peers)
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<uint8_t>(peer >> (8 * i)));
}

Result<std::vector<PeerID>, VornError> decode_peer_table(ByteReader& in, std::string_view context) {
    const auto fail = [&](std::string_view what) {
        return std::unexpected(VornError::DecodeError{fmt::format("{}: {}", context, what)});
    };
    const auto count = read_leb128_u64(in);
    if (!count) return fail("invalid peer table length");
    // Keeps count * 8 within 64 bits: a count of 2^61 would wrap to 0 bytes and pass the take
    // below.
    if (*count >= (uint64_t{1} << 61)) return fail("peer table byte length overflow");
    const auto bytes = in.take(*count * 8);
    // Checked before reserve, so memory is requested only for peers whose bytes are present.
    if (!bytes) return fail("truncated peer table");
    std::vector<PeerID> peers;
    peers.reserve(*count);
    for (size_t i = 0; i < bytes->size(); i += 8) {
        PeerID peer = 0;
        for (size_t k = 0; k < 8; ++k)
            peer |= PeerID{(*bytes)[i + k]} << (8 * k);
        peers.push_back(peer);
    }
    return peers;
}

}  // namespace vorn
