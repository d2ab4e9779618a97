/*
 * Checks variable-length integers, zigzag mapping, length-prefixed text and UTF-8 validation
 * against byte strings written out by hand. The decoding tests wrap their bytes in a ByteReader,
 * which tracks the position, and compare the result with either a value or a SerialErrorKind. The
 * encoding tests compare the bytes produced and then decode them again, so both directions have to
 * agree. Most cases sit right at a limit, where one more bit or one missing byte changes the
 * outcome.
 */
#include "vorn/common/leb128.h"

#include <gtest/gtest.h>

#include "vorn/common/debug.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(Leb128, ReadsUnsigned64AtItsLimits) {
    struct Case {
        Bytes bytes;
        SerialResult<uint64_t> expected;
        // How far the reader has moved afterwards, checked for failed reads too.
        size_t consumed;
    };
    // Each byte carries seven bits, lowest group first, and its top bit says that more follow:
    // 0x80 0x01 is 0 + (1 << 7) = 128. A padded zero, 0x80 0x00, is accepted. Nine bytes supply 63
    // bits, so the tenth has room for one: 0x02 there would be bit 64, and 0x81 asks for an
    // eleventh byte.
    const Case cases[] = {
        {{0x00}, 0, 1},
        {{0x7F}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0x80, 0x00}, 0, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, UINT64_MAX, 10},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
         std::unexpected(SerialErrorKind::BadVarint),
         10},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81},
         std::unexpected(SerialErrorKind::BadVarint),
         10},
        {{}, std::unexpected(SerialErrorKind::UnexpectedEnd), 0},
        {{0x80}, std::unexpected(SerialErrorKind::UnexpectedEnd), 1},
    };
    for (const auto& c : cases) {
        ByteReader in(c.bytes);
        EXPECT_EQ(read_leb128_u64(in), c.expected) << debug(c.bytes);
        EXPECT_EQ(in.position(), c.consumed) << debug(c.bytes);
    }
}

TEST(Leb128, ReadsUnsigned32AndUnsigned128AtTheirLimits) {
    // Four bytes give 28 bits, which leaves four for the fifth: 0x0F fills them, while 0x10 would
    // set bit 32.
    Bytes max32 = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    ByteReader a(max32);
    EXPECT_EQ(read_leb128_u32(a), 4294967295u);
    Bytes over32 = {0xFF, 0xFF, 0xFF, 0xFF, 0x10};
    ByteReader b(over32);
    EXPECT_EQ(read_leb128_u32(b), std::unexpected(SerialErrorKind::BadVarint));

    // Eighteen bytes give 126 bits, so the nineteenth may add only two: 0x03 completes the maximum
    // and 0x04 would set bit 128.
    Bytes max128(18, 0xFF);
    max128.push_back(0x03);
    ByteReader c(max128);
    auto v = read_leb128_u128(c);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, ~u128(0));
    max128.back() = 0x04;
    ByteReader d(max128);
    EXPECT_EQ(read_leb128_u128(d), std::unexpected(SerialErrorKind::BadVarint));
}

TEST(Leb128, WritesTheShortestForm) {
    struct Case {
        uint64_t value;
        Bytes bytes;
    };
    // 300 is 2 * 128 + 44: the low group 44 is 0x2C, which becomes 0xAC with the continuation bit,
    // and 0x02 follows.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const auto& c : cases) {
        Bytes out;
        write_leb128(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
        ByteReader in(out);
        EXPECT_EQ(read_leb128_u64(in), c.value);
    }
}

TEST(Leb128, ZigzagMapsSmallMagnitudesToSmallNumbers) {
    struct Case {
        int64_t value;
        Bytes bytes;
    };
    // Signs alternate in the mapping: -1 becomes 1, 1 becomes 2, -64 becomes 127 and 64 becomes
    // 128. So -64 is the last negative number to fit in one byte, while 64 already needs two.
    const Case cases[] = {{-1, {0x01}}, {1, {0x02}}, {-64, {0x7F}}, {64, {0x80, 0x01}}};
    for (const auto& c : cases) {
        Bytes out;
        write_leb128(out, zigzag_encode(c.value));
        EXPECT_EQ(out, c.bytes) << c.value;
        EXPECT_EQ(zigzag_decode(zigzag_encode(c.value)), c.value);
    }
    // The extremes use the full width of the type, where a sign or shift mistake would lose the
    // top bit.
    for (int64_t v : {INT64_MIN, INT64_MAX, int64_t{0}})
        EXPECT_EQ(zigzag_decode(zigzag_encode(v)), v);
    for (int32_t v : {INT32_MIN, INT32_MAX, -1})
        EXPECT_EQ(zigzag_decode32(zigzag_encode32(v)), v);
    const i128 big = -(i128(1) << 126);
    EXPECT_TRUE(zigzag_decode128(zigzag_encode128(big)) == big);
}

TEST(Leb128, LengthPrefixedTextIsCheckedForBoundsAndUtf8) {
    Bytes ok = {0x02, 'h', 'i', 'x'};
    ByteReader a(ok);
    EXPECT_EQ(read_len_prefixed_str(a), "hi");
    // Only the two bytes counted by the prefix are taken; the x stays for the next read.
    EXPECT_EQ(a.remaining(), 1u);
    // The prefix promises five bytes but one follows, so the read must fail instead of returning a
    // shorter string.
    Bytes short_input = {0x05, 'h'};
    ByteReader b(short_input);
    EXPECT_EQ(read_len_prefixed_str(b), std::unexpected(SerialErrorKind::UnexpectedEnd));
    // Both promised bytes are present, but 0xC3 opens a two-byte sequence and 0x28 is no
    // continuation byte, so the failure is one of encoding and not of length.
    Bytes bad = {0x02, 0xC3, 0x28};
    ByteReader c(bad);
    EXPECT_EQ(read_len_prefixed_str(c), std::unexpected(SerialErrorKind::BadUtf8));
}

TEST(Utf8, RejectsMalformedSequences) {
    struct Case {
        Bytes bytes;
        bool valid;
    };
    // ASCII runs long enough to be checked by whole words, around the bytes that follow.
    const auto run = [](size_t n, Bytes then, size_t after = 0) {
        // Puts n ASCII bytes before the sequence and after ones behind it, so n sets its offset:
        // with n = 6 a three-byte sequence occupies offsets 6 to 8 and crosses the eight-byte
        // boundary.
        Bytes out(n, 'a');
        out.insert(out.end(), then.begin(), then.end());
        out.insert(out.end(), after, 'b');
        return out;
    };
    const Case cases[] = {
        {run(16, {}), true},
        {run(7, {0x80}, 8), false},              // a stray continuation ends the first word
        {run(8, {0x80}), false},                 // and right after it
        {run(6, {0xE2, 0x82, 0xAC}, 8), true},   // a sequence across two words
        {run(6, {0xE2, 0x82}, 8), false},        // one cut short before ASCII
        {run(15, {0xC3}), false},                // one cut short by the end
        {run(9, {0xED, 0xA0, 0x80}, 9), false},  // a surrogate between words
        {{}, true},
        {{'a', 0xC3, 0xA9}, true},
        {{0xF0, 0x9F, 0x98, 0x80}, true},
        {{0xC0, 0xAF}, false},              // overlong
        {{0xED, 0xA0, 0x80}, false},        // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},  // above U+10FFFF
        {{0xE2, 0x82}, false},              // cut short
        {{0x80}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_utf8(c.bytes), c.valid) << debug(c.bytes);
}

}  // namespace
}  // namespace vorn
