// The state part of a map's stored bytes: the exact layout, the round trip with the value
// part, and the refusal of damaged bytes with the decoder's texts.
#include "vorn/state/map/map_state_codec.h"

#include <gtest/gtest.h>

#include "map_state_test_support.h"
#include "vorn/common/leb128.h"
#include "vorn/common/mergeable.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace map_test;

// A map is stored in two parts: its live values, and state bytes that hold the deleted keys, a
// table of peers, and one peer index and lamport per key in key order. The tests compare those
// bytes exactly, decode them again together with the value part, and then feed the decoder
// repeated keys, damaged fields, truncations and flipped bytes. Whatever decodes must be a
// consistent state, and what does not must fail with a decode error. The bytes within each peer id
// all differ, so a wrong byte order cannot pass unnoticed.
constexpr PeerID kP = 0x0102030405060708;
constexpr PeerID kQ = 0x1122334455667788;

// Lowest byte first, so the first constant above becomes 08 07 06 and so on down to 01.
Bytes peer_bytes(PeerID peer) {
    Bytes out;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(peer >> (8 * i)));
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Yields the state part only; a decode also needs the live values from get_value().
Bytes encode(const MapState& state) {
    Bytes out;
    state.encode_snapshot(out);
    return out;
}

// Success returns the word "decoded", so input that should have failed shows up as a text
// mismatch. The second fallback gives the message of an error of another kind.
std::string decode_error(const VornValue& value, ByteSpan bytes) {
    const auto decoded = decode_map_state(kMapIdx, value, bytes);
    if (decoded) return "decoded";
    const auto* error = decoded.error().get<VornError::DecodeError>();
    return error ? error->text : decoded.error().message();
}

TEST(MapStateBytes, Layouts) {
    MapState one(kMapIdx);
    one.insert(key("a"), reg(i64(1), 5, kP));

    MapState with_tombstone(kMapIdx);
    // "b" goes in before "a" on purpose: the expected bytes have the record of "a" first, so the
    // order must come from the keys and not from the inserts.
    with_tombstone.insert(key("b"), reg(i64(1), 7, kP));
    with_tombstone.insert(key("a"), tomb(6, kP));

    // "B" sorts before "a", so Q, its writer, opens the peer table.
    MapState two_peers(kMapIdx);
    // Key order is "B", "a", "ab", which numbers the peers by first use: kQ is 0 and kP is 1. The
    // records are then (0, 2), (1, 1) and (0, 300). As 300 is 2 * 128 + 44, its LEB128 form is AC
    // 02.
    two_peers.insert(key("a"), reg(i64(1), 1, kP));
    two_peers.insert(key("B"), reg(i64(2), 2, kQ));
    two_peers.insert(key("ab"), reg(i64(3), 300, kQ));

    struct Case {
        const char* name;
        // A reference, so the named states are not copied. The temporary in the "empty" row lives
        // as long as the array, because brace initialization of an aggregate extends it.
        const MapState& state;
        Bytes bytes;
    };
    // In the tombstone row, 01 counts the deleted keys, 01 'a' is a length and its key, and the
    // next 01 counts the peers. After the table, 00 06 is peer 0 at lamport 6 for "a", and 00 07
    // is the record of "b". The live key "b" is not spelled out, as its name comes from the value
    // part.
    const Case cases[] = {
        {"empty", MapState(kMapIdx), {0x00, 0x00}},
        {"one key", one, cat({{0x00, 0x01}, peer_bytes(kP), {0x00, 0x05}})},
        {"a tombstone", with_tombstone,
         cat({{0x01, 0x01, 'a', 0x01}, peer_bytes(kP), {0x00, 0x06, 0x00, 0x07}})},
        {"two peers", two_peers,
         cat({{0x00, 0x02},
              peer_bytes(kQ),
              peer_bytes(kP),
              {0x00, 0x02, 0x01, 0x01, 0x00, 0xAC, 0x02}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.state), c.bytes);
        const auto decoded = decode_map_state(kMapIdx, c.state.get_value(), c.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, c.state);
        EXPECT_EQ(decoded->idx(), kMapIdx);
        expect_consistent(*decoded);
    }
}

TEST(MapStateBytes, RoundTripKeepsTombstonesChildrenAndMarkers) {
    const ContainerID own = ContainerID::root(InternalString("m"), ContainerType::Map);
    const VornValue marker = new_mergeable_marker(own, "note", ContainerType::List);
    MapState state(kMapIdx);
    state.insert(key("note"), reg(marker, 1, kP));
    state.insert(key("a long key past the inline limit"), reg(str("text"), 2, kQ));
    state.insert(key("gone"), tomb(40, kQ));
    // The lamport is the largest that fits in 32 bits; the next one up is refused in the table of
    // damaged bytes. The key has characters of two bytes each in UTF-8.
    state.insert(key("\xC3\xA9t\xC3\xA9"), reg(VornValue::from_double(0.5), 0xFFFFFFFF, kP));
    for (Counter i = 0; i < 6; ++i)
        state.insert(key("c" + std::to_string(i)), reg(ref(child(i)), 3 + i, kQ));
    // These two checks make sure the state has outgrown the small forms of both containers, so the
    // round trip covers the large ones.
    ASSERT_TRUE(state.entries().is_btree());
    ASSERT_TRUE(state.child_keys().is_hash_map());

    const Bytes bytes = encode(state);
    const auto decoded = decode_map_state(kMapIdx, state.get_value(), bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, state);
    // The value part has no trace of a deleted key, so its lamport and peer can only have come
    // from the state bytes.
    EXPECT_EQ(*decoded->get_entry("gone"), tomb(40, kQ));
    EXPECT_EQ(decoded->get("note"), std::optional(marker));
    EXPECT_EQ(decoded->get_value(), state.get_value());
    // Encoding again must give the same bytes, which also fixes the order of the peer table.
    EXPECT_EQ(encode(*decoded), bytes);
    expect_consistent(*decoded);
}

TEST(MapStateBytes, DamagedBytesAreRefusedWithTheirTexts) {
    const VornValue empty = VornValue::from_map({});
    const VornValue one = VornValue::from_map({{"a", i64(1)}});
    const Bytes p = peer_bytes(kP);
    // Used alone for bytes left over and for a value that is not a map; other failures past the
    // deleted keys add their reason to it.
    const std::string ctx = "Decode map state failed";
    const std::string keys = "Decode map keys_with_none_value failed";
    struct Case {
        const char* name;
        VornValue value;
        Bytes bytes;
        std::string text;
    };
    // Each row is valid up to the field it damages, so the error comes from that stage. A lone
    // 0x80 promises another byte that is not there. 2^61 peers of 8 bytes make 2^64, too much for
    // a 64-bit length. In the 2^32 lamport, the fifth byte 0x10 is shifted by 28 bits. A tenth
    // byte of 0x02 would set bit 64.
    const Case cases[] = {
        {"no bytes", empty, {}, keys},
        {"deleted-key count runs off the end", empty, {0x80}, keys},
        {"deleted key missing", empty, {0x01}, keys},
        {"deleted key cut short", empty, {0x01, 0x03, 'a'}, keys},
        {"deleted key not UTF-8", empty, {0x01, 0x01, 0xFF, 0x00}, keys},
        {"a count of 2^63 keys",
         empty,
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
         keys},
        {"no peer table", empty, {0x00}, ctx + ": invalid peer table length"},
        {"2^61 peers",
         empty,
         {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20},
         ctx + ": peer table byte length overflow"},
        {"two peers in 8 bytes", empty, cat({{0x00, 0x02}, p}), ctx + ": truncated peer table"},
        {"no entry record", one, cat({{0x00, 0x01}, p}), ctx + ": invalid integer"},
        {"entry ends before its lamport", one, cat({{0x00, 0x01}, p, {0x00}}),
         ctx + ": invalid integer"},
        {"tenth lamport byte 0x02", one,
         cat({{0x00, 0x01}, p, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}}),
         ctx + ": invalid integer"},
        {"lamport 2^32", one, cat({{0x00, 0x01}, p, {0x00, 0x80, 0x80, 0x80, 0x80, 0x10}}),
         ctx + ": lamport overflow"},
        {"peer index equal to the count", one, cat({{0x00, 0x01}, p, {0x01, 0x05}}),
         ctx + ": peer index out of range"},
        // The lamport is checked before the peer index.
        {"both out of range", one, cat({{0x00, 0x01}, p, {0x01, 0x80, 0x80, 0x80, 0x80, 0x10}}),
         ctx + ": lamport overflow"},
        {"a byte after the last record", one, cat({{0x00, 0x01}, p, {0x00, 0x05, 0x00}}), ctx},
        {"a byte after an empty map", empty, {0x00, 0x00, 0x00}, ctx},
        {"a value that is not a map", i64(1), {0x00, 0x00}, ctx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_error(c.value, c.bytes), c.text);
    }
}

TEST(MapStateBytes, RepeatedKeys) {
    // "a" is live in the value part and deleted in the state part: two records, and the
    // second one's deletion stands.
    const VornValue one = VornValue::from_map({{"a", i64(1)}});
    const auto both = decode_map_state(
        kMapIdx, one, cat({{0x01, 0x01, 'a', 0x01}, peer_bytes(kP), {0x00, 0x03, 0x00, 0x09}}));
    ASSERT_TRUE(both);
    // The records carry lamports 3 and 9, so finding 9 proves that the later record replaced the
    // earlier one.
    EXPECT_EQ(*both->get_entry("a"), tomb(9, kP));
    EXPECT_EQ(both->live_count(), 0u);
    expect_consistent(*both);

    // A key deleted twice is one key: it takes one record.
    const Bytes twice = cat({{0x02, 0x01, 'a', 0x01, 'a', 0x01}, peer_bytes(kP), {0x00, 0x03}});
    const auto once = decode_map_state(kMapIdx, VornValue::from_map({}), twice);
    ASSERT_TRUE(once);
    EXPECT_EQ(*once->get_entry("a"), tomb(3, kP));
    EXPECT_EQ(once->entries().size(), 1u);
    // With one key there is room for one record, so a second, well-formed one counts as leftover
    // bytes and gets the bare text.
    Bytes extra = twice;
    extra.insert(extra.end(), {0x00, 0x03});
    EXPECT_EQ(decode_error(VornValue::from_map({}), extra), "Decode map state failed");
}

// Every truncation and every single-byte change of a real encoding either decodes to a whole
// state or fails with a DecodeError.
TEST(MapStateBytes, CorruptionNeverBreaksTheDecoder) {
    // Mixes a tombstone, plain values and children, written by two peers, so that each section of
    // the bytes has content to damage.
    MapState state(kMapIdx);
    state.insert(key("x"), tomb(3, kP));
    for (Counter i = 0; i < 6; ++i)
        state.insert(key(std::string(1, static_cast<char>('a' + i))),
                     reg(i % 2 ? ref(child(i)) : i64(i), 10 + i, i % 2 ? kP : kQ));
    const VornValue value = state.get_value();
    const Bytes bytes = encode(state);
    // Success is allowed, since a changed peer byte or lamport can still be well formed. The state
    // then differs from the original, so only its consistency is checked. The value part stays
    // intact throughout.
    const auto check = [&](const Bytes& damaged) {
        const auto decoded = decode_map_state(kMapIdx, value, damaged);
        if (decoded) {
            expect_consistent(*decoded);
        } else {
            EXPECT_NE(decoded.error().get<VornError::DecodeError>(), nullptr);
        }
    };
    // Stops one short of the full length, so each prefix tried lacks at least one byte.
    for (size_t n = 0; n < bytes.size(); ++n)
        check(Bytes(bytes.begin(), bytes.begin() + n));
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The masks flip the lowest bit, the top bit, which in LEB128 says that another byte
        // follows, and all eight bits. Each is applied to a new copy, so one byte is damaged at a
        // time.
        for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes damaged = bytes;
            damaged[i] ^= flip;
            check(damaged);
        }
    }
}

}  // namespace
}  // namespace vorn
