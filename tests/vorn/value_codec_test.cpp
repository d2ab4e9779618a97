/*
 * Checks the binary form of values in both directions: a kind byte followed by a payload, with
 * counts and lengths written ahead of what they measure. The encode and decode helpers wrap the
 * codec so that tests can work on whole byte buffers. Tables of literal bytes pin the format and
 * the error kind of each malformed input. The random tests build nested values with random_value
 * from fixed seeds, then round-trip them, cut them short or change a byte.
 */
#include "vorn/common/value_codec.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

Bytes encode(const VornValue& v) {
    Bytes out;
    encode_value(v, out);
    return out;
}

SerialResult<VornValue> decode(const Bytes& bytes) {
    ByteReader in(bytes);
    return decode_value(in);
}

TEST(ValueCodec, WritesTheFixedBytes) {
    struct Case {
        const char* name;
        VornValue value;
        Bytes bytes;
    };
    // Integers are zigzag varints: -1 maps to 1 and is written as 0x01, while 64 maps to 128 and
    // needs two bytes, 0x80 0x01. Doubles are their eight bytes, lowest first. A container starts
    // with 0x01 for a normal id, then peer, counter and type, or with 0x00 for a root id, then
    // name length, name and type.
    const Case cases[] = {
        {"null", VornValue::null(), {0x00}},
        {"true", VornValue::from_bool(true), {0x01, 0x01}},
        {"i64 -1", VornValue::from_i64(-1), {0x03, 0x01}},
        {"i64 64", VornValue::from_i64(64), {0x03, 0x80, 0x01}},
        {"double 1.0", VornValue::from_double(1.0), {0x02, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"string abc", VornValue::from_str("abc"), {0x04, 0x03, 0x61, 0x62, 0x63}},
        {"empty list", VornValue::from_list({}), {0x05, 0x00}},
        {"empty map", VornValue::from_map({}), {0x06, 0x00}},
        {"empty binary", VornValue::from_binary({}), {0x08, 0x00}},
        {"normal text container",
         VornValue::from_container(ContainerID::normal(1, 0, ContainerType::Text)),
         {0x07, 0x01, 0x01, 0x00, 0x00}},
        {"root map container",
         VornValue::from_container(ContainerID::root(InternalString("m"), ContainerType::Map)),
         {0x07, 0x00, 0x01, 0x6D, 0x01}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.value), c.bytes) << c.name;
        auto back = decode(c.bytes);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(*back, c.value) << c.name;
    }
}

TEST(ValueCodec, ReadsKindBytesInDeclarationOrder) {
    // A type byte without a known type is not an error. It decodes to an unknown type that keeps
    // the number 9.
    auto unknown = decode({0x07, 0x01, 0x01, 0x00, 0x09});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->as_container().container_type(), ContainerType::unknown(9));
    auto list = decode({0x07, 0x01, 0x01, 0x00, 0x02});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->as_container().container_type(), ContainerType::List);
}

TEST(ValueCodec, ReportsEachFailureKind) {
    struct Case {
        const char* name;
        Bytes bytes;
        SerialErrorKind kind;
    };
    // In "overlong i64" nine bytes supply 63 bits, so the tenth may add only one more, and 0x02
    // would set bit 64. In "huge list" the bytes 0xC0 0x84 0x3D are the count 64 + 512 + 999,424 =
    // 1,000,000, but the seven zero bytes after it can be seven nulls at most.
    const Case cases[] = {
        {"double cut short", {0x02, 1, 2, 3}, SerialErrorKind::UnexpectedEnd},
        {"empty input", {}, SerialErrorKind::UnexpectedEnd},
        {"unknown variant", {0x09}, SerialErrorKind::DeserializeCustom},
        {"bad bool", {0x01, 0x02}, SerialErrorKind::BadBool},
        {"bad utf-8", {0x04, 0x01, 0xFF}, SerialErrorKind::BadUtf8},
        {"bad map key", {0x06, 0x01, 0x01, 0xC0, 0x00}, SerialErrorKind::BadUtf8},
        {"overlong i64",
         {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
         SerialErrorKind::BadVarint},
        {"container variant 2", {0x07, 0x02}, SerialErrorKind::DeserializeCustom},
        {"string longer than input", {0x04, 0x05, 0x61}, SerialErrorKind::UnexpectedEnd},
        {"huge list in a short input",
         {0x05, 0xC0, 0x84, 0x3D, 0, 0, 0, 0, 0, 0, 0},
         SerialErrorKind::UnexpectedEnd},
    };
    for (const auto& c : cases) {
        auto result = decode(c.bytes);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.kind) << c.name;
    }
}

TEST(ValueCodec, ADuplicatedMapKeyKeepsItsLastValue) {
    // Two entries follow the count 0x02, both under "k": 0x03 0x02 is the integer 1 and 0x03 0x04
    // is the integer 2. The map ends up with one entry, holding 2.
    auto v = decode({0x06, 0x02, 0x01, 'k', 0x03, 0x02, 0x01, 'k', 0x03, 0x04});
    ASSERT_TRUE(v);
    ASSERT_EQ(v->as_map().size(), 1u);
    EXPECT_EQ(v->as_map().at("k"), VornValue::from_i64(2));
}

TEST(ValueCodec, RefusesNestingBeyondTheDepthLimit) {
    Bytes nested;  // lists of one element, one inside the other
    // Each 0x05 0x01 opens a list of one element, and the 0x00 after the loop is the null in the
    // innermost one. The input is well formed apart from its depth, so the error can only come
    // from the limit.
    for (int i = 0; i < kMaxValueDepth + 2; ++i)
        nested.insert(nested.end(), {0x05, 0x01});
    nested.push_back(0x00);
    auto result = decode(nested);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SerialErrorKind::DeserializeCustom);

    // The other side of the limit: exactly kMaxValueDepth lists around a null must still decode.
    Bytes shallow;
    for (int i = 0; i < kMaxValueDepth; ++i)
        shallow.insert(shallow.end(), {0x05, 0x01});
    shallow.push_back(0x00);
    EXPECT_TRUE(decode(shallow));
}

VornValue random_value(std::mt19937_64& rng, int depth) {
    // Below depth 3 only kinds 0 to 5 are drawn, which have no children, so the recursion ends at
    // depth 4 at the latest.
    const int kind = static_cast<int>(rng() % (depth > 3 ? 6 : 9));
    switch (kind) {
        case 0:
            return VornValue::null();
        case 1:
            return VornValue::from_bool(rng() % 2 == 0);
        case 2:
            // An integer below 100,000 divided by 128 is exact in a double, and 64 for example
            // gives 0.5. The value is never NaN or infinite.
            return VornValue::from_double(std::ldexp(static_cast<double>(rng() % 100000), -7));
        case 3:
            return VornValue::from_i64(static_cast<int64_t>(rng()));
        case 4:
            return VornValue::from_str(std::string(rng() % 12, 'a' + rng() % 26));
        case 5:
            return VornValue::from_binary(Bytes(rng() % 5, static_cast<uint8_t>(rng())));
        case 6: {
            std::vector<VornValue> items;
            for (size_t i = rng() % 4; i > 0; --i)
                items.push_back(random_value(rng, depth + 1));
            return VornValue::from_list(std::move(items));
        }
        case 7: {
            ValueMap map;
            for (size_t i = rng() % 4; i > 0; --i) {
                // Keys come from only 50 numbers and may repeat, in which case the later value
                // replaces the earlier one and the map has fewer entries than were drawn.
                map.insert_or_assign(std::to_string(rng() % 50), random_value(rng, depth + 1));
            }
            return VornValue::from_map(std::move(map));
        }
        default:
            return VornValue::from_container(
                rng() % 2 ? ContainerID::normal(rng(), static_cast<Counter>(rng()),
                                                ContainerType::from_byte(rng() % 8))
                          : ContainerID::root(InternalString(std::string(rng() % 12, 'r')),
                                              container_type_from_kind_byte(rng() % 8)));
    }
}

TEST(ValueCodec, RandomValuesRoundTrip) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 500; ++i) {
        const VornValue v = random_value(rng, 0);
        auto back = decode(encode(v));
        ASSERT_TRUE(back) << debug(v);
        EXPECT_EQ(*back, v) << debug(v);
    }
}

TEST(ValueCodec, DamagedEncodingsFailOrDecodeWithoutCrashing) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 200; ++i) {
        const Bytes bytes = encode(random_value(rng, 0));
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            // Every proper prefix must fail, the empty one included: kind, count and length come
            // first, so a cut always leaves bytes that are still owed.
            EXPECT_FALSE(decode(Bytes(bytes.begin(), bytes.begin() + cut)));
        }
        Bytes flipped = bytes;
        // The mask is between 1 and 255, so the byte really changes. The result is ignored because
        // the changed bytes may well be another valid value, such as a string with a different
        // letter.
        flipped[rng() % flipped.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        (void)decode(flipped);
    }
}

TEST(ValueCodec, SequencesCarryTheirCount) {
    const std::vector<VornValue> values = {VornValue::from_i64(1), VornValue::null()};
    Bytes out;
    encode_value_seq(values, out);
    // A bare sequence has no kind byte in front: 0x02 is the count, 0x03 0x02 the integer 1 and
    // 0x00 the null.
    EXPECT_EQ(out, (Bytes{0x02, 0x03, 0x02, 0x00}));
    ByteReader in(out);
    auto back = decode_value_seq(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, values);
}

}  // namespace
}  // namespace vorn
