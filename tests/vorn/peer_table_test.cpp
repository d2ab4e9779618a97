// The peer table that opens the state bytes: its layout and its three refusals.
#include "vorn/state/peer_table.h"

#include <gtest/gtest.h>

#include "vorn/common/leb128.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

VornError decode_error(std::string text) {
    return VornError::DecodeError{std::move(text)};
}

TEST(PeerTable, WritesCountThenLittleEndianPeers) {
    Bytes out;
    encode_peer_table(std::vector<PeerID>{1, 0x0102030405060708}, out);
    // The count 2 takes one LEB128 byte, then each peer takes eight bytes, lowest first: 1 + 2 * 8
    // = 17 bytes.
    EXPECT_EQ(out, (Bytes{0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02,
                          0x01}));
    // A byte after the table shows that decoding stops at the table's end and leaves the rest to
    // the caller.
    out.push_back(0xAA);
    ByteReader in(out);
    EXPECT_EQ(decode_peer_table(in, "ctx").value(), (std::vector<PeerID>{1, 0x0102030405060708}));
    EXPECT_EQ(in.remaining(), 1u);
}

TEST(PeerTable, AnEmptyTableIsOneByte) {
    const Bytes bytes{0x00, 0x05};
    ByteReader in(bytes);
    EXPECT_TRUE(decode_peer_table(in, "ctx").value().empty());
    EXPECT_EQ(in.position(), 1u);
}

TEST(PeerTable, RefusalsNameTheCallersContext) {
    Bytes overflow;
    // At eight bytes a peer, 2^61 peers need 2^64 bytes, one more than a 64-bit length can hold.
    write_leb128(overflow, uint64_t{1} << 61);
    Bytes three_short{0x03};
    // The count promises 3 * 8 = 24 bytes, but only 16 follow it.
    three_short.resize(1 + 16);
    // Ten continuation bytes and a final zero: the value would fit, but the encoding is longer
    // than the ten bytes a 64-bit count can need.
    const Bytes eleven_bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
    struct Case {
        const char* name;
        Bytes bytes;
        const char* text;
    };
    // 0x85 has its continuation bit set with nothing after it. A tenth byte has room only for bit
    // 63, so a 2 there exceeds 64 bits.
    const Case cases[] = {
        {"no bytes", {}, "Decode tree state failed: invalid peer table length"},
        {"count runs off the end", {0x85}, "Decode tree state failed: invalid peer table length"},
        {"tenth byte of 2",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
         "Decode tree state failed: invalid peer table length"},
        {"eleven-byte count", eleven_bytes, "Decode tree state failed: invalid peer table length"},
        {"2^61 peers", overflow, "Decode tree state failed: peer table byte length overflow"},
        {"3 peers in 16 bytes", three_short, "Decode tree state failed: truncated peer table"},
    };
    for (const Case& c : cases) {
        ByteReader in(c.bytes);
        EXPECT_EQ(decode_peer_table(in, "Decode tree state failed").error(), decode_error(c.text))
            << c.name;
    }
}

}  // namespace
}  // namespace vorn
