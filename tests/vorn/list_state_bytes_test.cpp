// The bytes of a list state: the exact layout, the round trip in both forms, and the refusal of
// damaged or forged bytes with the decoder's texts.
#include <gtest/gtest.h>

#include "list_state_test_support.h"
#include "vorn/columnar/records.h"
#include "vorn/common/leb128.h"
#include "vorn/common/value_codec.h"
#include "vorn/state/list/list_state_codec.h"
#include "vorn/state/peer_table.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace list_test;
using columnar::ListIdRow;

Bytes encode(const ListState& state) {
    Bytes out;
    encode_list_state(state, out);
    return out;
}

// Both parts read back, or the text of the first failure.
Result<ListState, std::string> decode(ByteSpan bytes) {
    const auto value = decode_list_value_items(bytes);
    if (!value) return std::unexpected(value.error().message());
    // The value decoder hands back the bytes it did not read as rest, and the state part begins
    // exactly there.
    auto state = decode_list_state(value->list, value->rest, kListIdx);
    if (!state) {
        const auto* error = state.error().get<VornError::DecodeError>();
        return std::unexpected(error ? error->text
                                     : "not a DecodeError: " + state.error().message());
    }
    return std::move(*state);
}

// A state part from raw rows.
Bytes forge_state(const std::vector<PeerID>& peers, const std::vector<ListIdRow>& rows) {
    // Nothing is checked here, so the rows can hold peer indexes, counters and lamport deltas that
    // the decoder has to refuse.
    Bytes out;
    encode_peer_table(peers, out);
    const Bytes ids = columnar::encode_list_ids(rows);
    out.insert(out.end(), ids.begin(), ids.end());
    return out;
}

std::string decode_error(const VornValue& value, ByteSpan state_part) {
    const auto state = decode_list_state(value, state_part, kListIdx);
    // A decode that should have failed shows up as a plain text mismatch in the caller.
    if (state) return "decoded";
    const auto* error = state.error().get<VornError::DecodeError>();
    return error ? error->text : state.error().message();
}

// 12 items from three peers, two of them child containers.
ListState sample() {
    ListState state(kListIdx);
    for (int64_t k = 0; k < 12; ++k) {
        // The items rotate through three peers and go in at k / 2, so list order differs from id
        // order. Values 1, 6 and 11 are children, and the text added last at the front brings the
        // list to 13 items, with the largest signed 32-bit counter.
        const PeerID peer = std::array<PeerID, 3>{9, 4, 0xFFFFFFFFFFFFFFFE}[k % 3];
        const VornValue value = k % 5 == 1 ? child(static_cast<Counter>(k)) : num(k);
        state.insert(static_cast<size_t>(k / 2), value,
                     IdFull{peer, static_cast<Lamport>(100 + k), static_cast<Counter>(k)});
    }
    state.insert(0, VornValue::from_str("text"), IdFull{4, 0x7FFFFFFF, 0x7FFFFFFF});
    return state;
}

TEST(ListStateBytes, ExactLayout) {
    ListState state(kListIdx);
    // Eight different bytes make the byte order visible: the expected table has the lowest one,
    // 0x08, first.
    const PeerID peer = 0x0102030405060708;
    state.insert(0, num(1), IdFull{peer, 12, 5});
    state.insert(1, VornValue::from_str("a"), IdFull{peer, 13, 6});
    const Bytes expected = {
        0x02, 0x03, 0x02, 0x04, 0x01, 0x61,                    // values: I64 1, String "a"
        0x01, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // one peer
        0x01, 0x03,                                            // id table: 3 columns
        0x02, 0x04, 0x00,                                      //   peer index 0, 0
        0x03, 0x03, 0x0A, 0x02,                                //   counter 5, 6
        0x03, 0x03, 0x0E, 0x00,                                //   lamport - counter 7, 7
    };
    EXPECT_EQ(encode(state), expected);
    // Reads the bytes written out by hand, not the encoder's output, so a mistake shared by both
    // directions cannot cancel out.
    const auto decoded = decode(expected);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, state);
}

TEST(ListStateBytes, EmptyList) {
    const Bytes bytes = encode(ListState(kListIdx));
    EXPECT_EQ(bytes, (Bytes{0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00}));
    const auto decoded = decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->len(), 0u);
}

TEST(ListStateBytes, RoundTripKeepsValuesIdsAndForm) {
    // 4 and 5 sit on either side of the switch to the tree form, and 13 is the whole sample, where
    // nothing is cut off.
    for (const size_t size : {1u, 4u, 5u, 6u, 13u}) {
        SCOPED_TRACE(size);
        ListState state = sample();
        if (size < state.len()) state.delete_range(size, state.len(), nullptr);
        const Bytes bytes = encode(state);
        const auto value = decode_list_value_items(bytes);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->list.as_list(), state.to_vec());
        const auto decoded = decode_list_state(value->list, value->rest, kListIdx);
        ASSERT_TRUE(decoded);
        decoded->check();
        EXPECT_EQ(decoded->idx(), kListIdx);
        EXPECT_EQ(*decoded, state);
        EXPECT_EQ(decoded->is_tree_form(), size > 4);
        state.for_each_item([&](const ListStateItem& item) {
            if (item.value.kind() == VornValue::Kind::Container) {
                EXPECT_EQ(decoded->get_child_index(item.value.as_container()),
                          state.get_child_index(item.value.as_container()));
            }
        });
        // The bytes depend on the content alone: a state built by decoding encodes like one built
        // by inserts and a delete.
        EXPECT_EQ(encode(*decoded), bytes);
    }
}

TEST(ListStateBytes, PeersInOrderOfFirstUseAndWrappingLamportDelta) {
    ListState state(kListIdx);
    state.insert(0, num(0), IdFull{9, 12, 5});
    state.insert(1, num(1), IdFull{4, 0, 0});
    state.insert(2, num(2), IdFull{9, 0, 0x7FFFFFFF});
    const Bytes bytes = encode(state);
    const auto value = decode_list_value_items(bytes);
    ASSERT_TRUE(value);
    ByteReader in(value->rest);
    const auto peers = decode_peer_table(in, "test");
    ASSERT_TRUE(peers);
    EXPECT_EQ(*peers, (std::vector<PeerID>{9, 4}));
    // decode_peer_table moves the reader past the peer table, so what remains is the id table.
    const auto rows = columnar::decode_list_ids(in.rest());
    ASSERT_TRUE(rows);
    // A row is peer index, counter, and lamport minus counter: 12 - 5 is 7, and 0 - 0x7FFFFFFF is
    // -0x7FFFFFFF. The third item reuses index 0 because peer 9 is already in the table.
    EXPECT_EQ(*rows, (std::vector<ListIdRow>{{0, 5, 7}, {1, 0, 0}, {0, 0x7FFFFFFF, -0x7FFFFFFF}}));
}

struct DamageCase {
    const char* name;
    VornValue value;  // what the value part gave
    Bytes state_part;
    std::string error;  // the whole text, or its start when it ends with ": "
};

TEST(ListStateBytes, DamagedStatePartsFailWithTheirTexts) {
    const VornValue two = VornValue::from_list(nums({1, 2}));
    Bytes huge_peers;
    // At 8 bytes a peer, 2^61 peers need 2^64 bytes, one more than 64 bits can hold; an unchecked
    // product would wrap to 0.
    write_leb128(huge_peers, uint64_t{1} << 61);
    // With one peer, index 1 is already out of range. Lamports are rebuilt as counter plus delta,
    // so 2147483647 + 1 overflows and 3 - 4 is negative. The row with counter -1 would give a
    // negative lamport as well but must be reported for its counter, which fixes the order of the
    // two checks. The truncated table announces 2 peers, 16 bytes, and has 9.
    const std::vector<DamageCase> cases = {
        {"more ids than values", two, forge_state({9}, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}),
         "Decode list state failed: id/value length mismatch"},
        {"fewer ids than values", two, forge_state({9}, {{0, 0, 0}}),
         "Decode list state failed: id/value length mismatch"},
        {"peer index at the count", two, forge_state({9}, {{0, 0, 0}, {1, 1, 0}}),
         "Decode list state failed: peer index out of range"},
        {"lamport overflow", two, forge_state({9}, {{0, 0, 0}, {0, 2147483647, 1}}),
         "Decode list state failed: lamport overflow"},
        {"negative lamport", two, forge_state({9}, {{0, 0, 0}, {0, 3, -4}}),
         "Decode list state failed: negative lamport"},
        {"negative counter before the lamport", two,
         forge_state({9}, {{0, -1, -2147483647}, {0, 1, 0}}),
         "Decode list state failed: negative counter"},
        {"one child twice", VornValue::from_list({child(3), child(3)}),
         forge_state({9}, {{0, 0, 0}, {0, 1, 0}}),
         "Decode list state failed: duplicate child container"},
        {"value is not a list", VornValue::from_str("x"), forge_state({}, {}),
         "Decode list state failed: value is not a list"},
        {"no peer table", two, {}, "Decode list state failed: invalid peer table length"},
        {"peer table too long", two, huge_peers,
         "Decode list state failed: peer table byte length overflow"},
        {"truncated peer table",
         two,
         {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         "Decode list state failed: truncated peer table"},
        {"no id table fields", two, {0x00, 0x00}, "Decode list state failed: invalid id table: "},
        {"missing id table", two, {0x00}, "Decode list state failed: invalid id table: "},
        {"two id columns",
         two,
         {0x00, 0x01, 0x02, 0x00, 0x00},
         "Decode list state failed: invalid id table: "},
        {"column past the input",
         two,
         {0x00, 0x01, 0x03, 0x09, 0x00},
         "Decode list state failed: invalid id table: "},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = decode_error(c.value, c.state_part);
        // An id table error carries further detail after the colon. The test pins the fixed start
        // and asks that the detail is not empty.
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(got.starts_with(c.error)) << got;
            EXPECT_GT(got.size(), c.error.size()) << got;
        } else {
            EXPECT_EQ(got, c.error);
        }
    }
}

TEST(ListStateBytes, LaterFieldsAndColumnsAreIgnored) {
    Bytes state_part = {0x01, 9, 0, 0, 0, 0, 0, 0, 0};  // peer 9
    // Two fields, the first of four columns: peer index 0, counter 4, lamport delta 1, extra.
    const Bytes table = {0x02, 0x04, 0x02, 0x01, 0x00, 0x02, 0x01,
                         0x08, 0x02, 0x01, 0x02, 0x01, 0x07, 0x00};
    state_part.insert(state_part.end(), table.begin(), table.end());
    const auto state = decode_list_state(VornValue::from_list(nums({42})), state_part, kListIdx);
    ASSERT_TRUE(state) << state.error().message();
    // The lamport is 4 + 1 = 5, and IdFull lists peer, lamport, counter. The fourth column and the
    // second field leave no trace, whereas a table with two columns is refused in the damage
    // cases.
    EXPECT_EQ(ids_of(*state), (std::vector<IdFull>{{9, 5, 4}}));
}

TEST(ListStateBytes, DamagedValuePart) {
    const Bytes bytes = encode(sample());
    const auto whole = decode_list_value_items(bytes);
    ASSERT_TRUE(whole);
    // Length of the value part alone. The loop stops before it, since a cut exactly there leaves
    // the values complete and just the rest empty.
    const size_t value_part = bytes.size() - whole->rest.size();
    for (size_t cut = 0; cut < value_part; ++cut) {
        const auto value = decode_list_value_items(ByteSpan(bytes).first(cut));
        ASSERT_FALSE(value) << cut;
        // The error is the same wherever the cut falls.
        EXPECT_EQ(value.error(), VornError(VornError::DecodeError{"Decode list value failed"}));
    }
    // An element count far beyond the input reserves nothing and fails.
    Bytes huge;
    write_leb128(huge, uint64_t{1} << 60);
    EXPECT_FALSE(decode_list_value_items(huge));
}

// Every cut and every flipped byte of a sample either fails with a DecodeError or decodes to a
// whole state that reads back the same.
TEST(ListStateBytes, CorruptionNeverBreaksTheState) {
    const Bytes bytes = encode(sample());
    // A failed ASSERT leaves the lambda, not the test, so the loops below go on to the next input.
    // Damaged bytes may still decode to a different but valid list, so the result is compared with
    // its own round trip and not with the sample.
    const auto check = [](ByteSpan input) {
        const auto value = decode_list_value_items(input);
        if (!value) return;
        const auto state = decode_list_state(value->list, value->rest, kListIdx);
        if (!state) {
            ASSERT_NE(state.error().get<VornError::DecodeError>(), nullptr);
            return;
        }
        state->check();
        const auto again = decode(encode(*state));
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *state);
    };
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        check(ByteSpan(bytes).first(cut));
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Low bit, high bit and all bits. The high bit marks continuation in LEB128, so flipping
        // it can change where a number ends and shift what follows.
        for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
            // Starts from an intact copy each time, so exactly one byte differs per input.
            Bytes damaged = bytes;
            damaged[i] ^= mask;
            check(damaged);
        }
    }
}

}  // namespace
}  // namespace vorn
