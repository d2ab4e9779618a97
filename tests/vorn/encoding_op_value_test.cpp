// The values section of a change block: op values of every kind, nested values, SLEB128 and
// the tables in which encoders register peers, keys and positions.
#include <gtest/gtest.h>

#include "tests/vorn/change_block_test_support.h"
#include "vorn/common/leb128.h"
#include "vorn/encoding/op_value_codec.h"
#include "vorn/encoding/value_register.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using O = OwnedOpValue;

// The byte-level tests below name these keys by index: 0 is "a", 1 is "long key name", and 2 is
// the first index out of range.
const std::vector<InternalString> kKeys{InternalString("a"), InternalString("long key name")};

// The type byte comes in as an argument because the payload in bytes does not contain it. The key
// table is fixed to kKeys, so whatever is read here must have been written with the same key
// indexes. The default op_id matters to nested containers, which take their id from it.
Result<OwnedOpValue, VornError> read(ByteSpan bytes, uint8_t type_byte, ID op_id = {7, 10}) {
    ByteReader in(bytes);
    auto value = read_op_value(in, op_value_kind_from_byte(type_byte), kKeys, op_id);
    if (!value) return std::unexpected(value.error());
    // A value that decodes correctly but consumes too little would shift everything after it in a
    // values section, so leftovers fail the test even when the value compares equal.
    EXPECT_TRUE(in.empty()) << "bytes left after the value";
    return to_owned(std::move(*value));
}

TEST(OpValueCodec, EveryKindReadsBackWhatWasWritten) {
    ValueMap map;
    map.emplace("long key name", VornValue::from_str("v"));
    const OwnedOpValue values[] = {
        O::Null{},
        O::True{},
        O::False{},
        O::I64{INT64_MIN},
        O::I64{INT64_MAX},
        O::F64{-2.5},
        O::Str{"h\xC3\xA9"},
        O::Binary{{0, 0xFF}},
        O::ContainerIdx{1u << 20},
        O::DeleteEntry{},
        O::DeleteRange{},
        O::I32{-7},
        O::Nested{VornValue::from_map(map)},
        O::StyleAnchor{6, 300, InternalString("a"), VornValue::from_bool(false)},
        O::IndexedMove{1, 2, 3},
        O::IndexedMove{1, 2, std::nullopt},
        O::ElementMove{4, 1, uint64_t{1} << 40},
        O::ElementSet{0, 9, VornValue::from_list({VornValue::null()})},
        O::TreeMovePeer{1, -1, 2, O::TreeParent{0, 5}},
        O::TreeMovePeer{1, 3, 0, std::nullopt},
        O::Unknown{17, {1, 2}},
        O::Unknown{127, {}},
    };
    for (const OwnedOpValue& value : values) {
        KeyRegister keys;
        // Registering the keys in kKeys order first makes the written indexes agree with the table
        // that read uses. Without this the map's "long key name" would be the first key seen, get
        // index 0 and read back as "a".
        for (const InternalString& key : kKeys)
            register_key_index(keys, key);
        Bytes bytes;
        write_op_value(bytes, value, keys);
        // An unchanged size shows that the writer found the registered keys again and added none.
        EXPECT_EQ(keys.size(), kKeys.size());
        // The type byte is derived from the value, not taken from the written bytes, since
        // write_op_value emits the payload alone.
        const uint8_t type = op_value_type_byte(value);
        EXPECT_EQ(op_value_kind_from_byte(type).kind, value.kind());
        EXPECT_EQ(read(bytes, type), value) << int(type);
    }
}

TEST(OpValueCodec, KindBytes) {
    // Only the low seven bits select the kind: 0x85 & 0x7F is 5, the code of Str.
    EXPECT_EQ(op_value_kind_from_byte(0x85).kind, OpValueKind::Str);
    EXPECT_EQ(op_value_kind_from_byte(16).kind, OpValueKind::TreeMovePeer);
    // 17 is the first code after TreeMovePeer's 16. The third entry is 145, which masks back to
    // 17.
    for (const uint8_t byte : {17, 127, 0x80 | 17}) {
        const auto kind = op_value_kind_from_byte(byte);
        EXPECT_EQ(kind.kind, OpValueKind::Unknown);
        EXPECT_EQ(kind.code, byte & 0x7F);
    }
    // Writing an unknown kind sets the high bit: code 40 becomes 168. Reading drops that bit
    // again, so the code survives a round trip.
    EXPECT_EQ(op_value_type_byte(O::Unknown{40, {}}), 0x80 | 40);
    // An unknown kind skips its length-prefixed payload and keeps it.
    EXPECT_EQ(read(Bytes{0x02, 0xAA, 0xBB}, 127), OwnedOpValue(O::Unknown{127, {0xAA, 0xBB}}));
}

TEST(OpValueCodec, DoublesAreEightBigEndianBytes) {
    // 0x3FF0 followed by zeros is 1.0 in IEEE 754: sign 0, exponent field 1023 (the bias) and an
    // empty fraction. In little-endian order these bytes would give a different number.
    EXPECT_EQ(read(Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, 4), OwnedOpValue(O::F64{1.0}));
    // Seven bytes are one short of a double, which is an error and not a value padded with zeros.
    EXPECT_EQ(read(Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0}, 4).error(),
              VornError(VornError::DecodeDataCorruptionError{}));
}

TEST(OpValueCodec, Sleb128) {
    struct Case {
        int64_t value;
        Bytes bytes;
    };
    // Each byte carries seven bits, and bit 6 of the last byte is the sign. 63 therefore fits in
    // 0x3F, but 64 needs a second byte, because 0x40 alone means -64. INT64_MAX fills nine bytes
    // with its 63 bits and needs a tenth only to hold a zero sign.
    const Case cases[] = {
        {0, {0x00}},
        {-1, {0x7F}},
        {63, {0x3F}},
        {64, {0xC0, 0x00}},
        {-64, {0x40}},
        {-65, {0xBF, 0x7F}},
        {INT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
        {INT64_MIN, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}},
    };
    for (const Case& c : cases) {
        Bytes out;
        write_sleb128(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
        ByteReader in(c.bytes);
        EXPECT_EQ(read_sleb128(in), c.value);
    }
    // Nine bytes supply 63 bits, leaving the tenth only bit 63 and its sign extension. That
    // permits 0x00 and 0x7F; 0x01 and 0x7E contradict the sign, and 0x80 asks for an eleventh
    // byte.
    for (const uint8_t last : {0x01, 0x7E, 0x80}) {
        Bytes bytes(9, 0xFF);
        bytes.push_back(last);
        ByteReader in(bytes);
        EXPECT_EQ(read_sleb128(in).error(), SerialErrorKind::BadVarint) << int(last);
    }
}

// Unlike read, this takes the kind byte from the front of bytes, and it does not check that the
// input was used up.
Result<VornValue, VornError> nested(const Bytes& bytes, ID op_id = {7, 10}) {
    ByteReader in(bytes);
    return read_nested_value(in, kKeys, op_id);
}

TEST(NestedValueCodec, ContainersTakeTheOpsIdAndTopLevelListIndex) {
    // A list of three text containers, and a map whose entries hold the same.
    const Bytes list{7, 3, 9, 2, 9, 2, 9, 2};
    const auto from_list = nested(list);
    ASSERT_TRUE(from_list.has_value());
    // The bytes hold only the container type, so the id is made from the op's: entry i gets
    // counter 10 + i, giving 10, 11 and 12.
    for (Counter i = 0; i < 3; ++i) {
        EXPECT_EQ(from_list->as_list()[i].as_container(),
                  ContainerID::normal(7, 10 + i, ContainerType::Text));
    }
    const auto in_map = nested(Bytes{8, 2, 0, 9, 2, 1, 7, 1, 9, 2});
    ASSERT_TRUE(in_map.has_value());
    EXPECT_EQ(in_map->as_map().at("a").as_container(),
              ContainerID::normal(7, 10, ContainerType::Text));
    EXPECT_EQ(in_map->as_map().at("long key name").as_list()[0].as_container(),
              ContainerID::normal(7, 10, ContainerType::Text));
    // Below the top level a list passes the op's counter on unchanged; near the largest
    // counter the index saturates.
    const auto deep = nested(Bytes{7, 2, 7, 2, 9, 2, 9, 2, 9, 0}, {7, INT32_MAX});
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->as_list()[0].as_list()[1].as_container().counter(), INT32_MAX);
    // Index 1 added to INT32_MAX would overflow the 32-bit counter, so the sum stays at the
    // maximum.
    EXPECT_EQ(deep->as_list()[1].as_container().counter(), INT32_MAX);
}

TEST(NestedValueCodec, Failures) {
    const VornError corrupt = VornError::DecodeDataCorruptionError{};
    Bytes too_many{7};
    write_leb128(too_many, 0x10000001);
    EXPECT_EQ(nested(too_many).error(), corrupt);
    Bytes most{7};
    write_leb128(most, 0x10000000);
    EXPECT_EQ(nested(most).error(), corrupt);  // the entries are missing
    EXPECT_EQ(nested(Bytes{7, 0}), VornValue::from_list({}));
    EXPECT_EQ(nested(Bytes{8, 1, 2, 0}).error(), corrupt);  // key index == number of keys
    EXPECT_EQ(nested(Bytes{10}).error(), corrupt);
    EXPECT_EQ(nested(Bytes{}).error(), corrupt);
    EXPECT_EQ(nested(Bytes{5, 1, 0xFF}).error(), corrupt);  // not UTF-8
    // A repeated key keeps the later value.
    EXPECT_EQ(nested(Bytes{8, 2, 0, 3, 1, 0, 3, 2})->as_map().at("a"), VornValue::from_i64(2));
}

TEST(NestedValueCodec, NestingIsReadWithoutRecursionAndBounded) {
    // Builds depth lists of one element each around a null; depth 2 gives 7 1 7 1 0.
    const auto lists = [](size_t depth) {
        Bytes bytes;
        for (size_t i = 0; i < depth; ++i) {
            bytes.push_back(7);
            bytes.push_back(1);
        }
        bytes.push_back(0);
        return bytes;
    };
    EXPECT_TRUE(nested(lists(kMaxNestedDepth)).has_value());
    EXPECT_EQ(nested(lists(kMaxNestedDepth + 1)).error(),
              VornError(VornError::DecodeDataCorruptionError{}));
    // With one call frame per level, a million levels could exhaust the stack, so getting an
    // ordinary error back is the point of this line.
    EXPECT_FALSE(nested(lists(1'000'000)).has_value());
}

TEST(NestedValueCodec, WriterRegistersMapKeys) {
    KeyRegister keys;
    Bytes out;
    EXPECT_EQ(write_nested_value(out, VornValue::from_bool(false), keys), 1u);
    EXPECT_EQ(out, Bytes{2});

    ValueMap inner;
    inner.emplace("k", VornValue::from_container(ContainerID::normal(1, 2, ContainerType::Tree)));
    const VornValue value =
        VornValue::from_list({VornValue::from_i64(-1), VornValue::from_double(0.5),
                              VornValue::from_binary({1}), VornValue::from_map(inner)});
    // Emptied so that the returned count can be compared with the whole buffer.
    out.clear();
    const size_t written = write_nested_value(out, value, keys);
    EXPECT_EQ(written, out.size());
    EXPECT_EQ(keys.values(), std::vector<InternalString>{InternalString("k")});
    // Reading along: a list of 4; i64 -1 as 3 7F; 0.5 as 4 and eight bytes; a one-byte binary as 6
    // 1 1; a map of one entry with key index 0; and 9 3 for a Tree container, whose own id (1, 2)
    // is not stored.
    const Bytes expected{7, 4, 3, 0x7F, 4, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 6, 1, 1, 8, 1, 0, 9, 3};
    EXPECT_EQ(out, expected);
    ByteReader in(out);
    // Reading with another op id gives the container that id. Its map sits at list index 3, yet
    // the counter stays 5 and not 8: the index counts only for containers directly in the
    // top-level list.
    const auto back = read_nested_value(in, keys.values(), {1, 5});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->as_list()[3].as_map().at("k").as_container(),
              ContainerID::normal(1, 5, ContainerType::Tree));
}

TEST(ValueRegister, IndexesInOrderOfFirstRegistration) {
    PeerRegister peers;
    EXPECT_EQ(register_peer_index(peers, 11), 0u);
    EXPECT_EQ(register_peer_index(peers, 22), 1u);
    // A repeat returns the old index and adds nothing, so 33 below gets 2 and not 3.
    EXPECT_EQ(register_peer_index(peers, 11), 0u);
    EXPECT_EQ(register_peer_index(peers, 33), 2u);
    EXPECT_EQ(peers.values(), (std::vector<PeerID>{11, 22, 33}));

    // Two cells with the same bytes are one position; the table keeps the first.
    PositionRegister positions;
    const FractionalIndex first = test::position({0x80});
    const FractionalIndex twin = test::position({0x80});
    // Checks the premise: if the two shared a cell, the lookups below could succeed by identity
    // without comparing bytes.
    ASSERT_FALSE(first.shares_cell_with(twin));
    EXPECT_EQ(register_position_index(positions, first), 0u);
    EXPECT_EQ(register_position_index(positions, twin), 0u);
    EXPECT_TRUE(positions.values()[0].shares_cell_with(first));

    KeyRegister keys;
    EXPECT_EQ(register_key_index(keys, InternalString("a much longer key")), 0u);
    EXPECT_EQ(register_key_index(keys, InternalString("a much longer key")), 0u);
}

}  // namespace
}  // namespace vorn
