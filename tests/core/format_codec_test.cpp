// The binary file's primitive encodings: exact bytes both ways and every reason a read fails.
#include <limits>

#include <gtest/gtest.h>

#include "byte_literals.h"
#include "penloft/core/format/codec.h"

namespace penloft::core::format {
namespace PENLOFT_FILE_LOCAL {

using test::bytes;

// A varint carries seven bits per byte, lowest group first, and a set top bit says that another
// byte follows: 0x80 0x01 is 0 + (1 << 7) = 128. Ten bytes could carry 70 bits, more than uint64_t
// holds, so the tenth byte has rules of its own.
TEST(FormatCodec, VarintsReadTheirBytesAndStopAtTheTenth) {
    struct Case {
        Bytes in;
        Decoded<uint64_t> want;
        // Bytes the cursor has consumed afterwards, checked for failed reads as well: the
        // eleven-byte input stops at 10 and leaves its final 0x00 unread.
        size_t used;
    };
    const Case cases[] = {
        {bytes({0x00}), 0, 1},
        {bytes({0x7F}), 127, 1},
        {bytes({0x80, 0x01}), 128, 2},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
         std::numeric_limits<uint64_t>::max(), 10},
        // Only the tenth byte's lowest bit counts.
        {bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}), uint64_t{1} << 63,
         10},
        {bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0x00}),
         std::unexpected(reason::number_past_64_bits), 10},
        {bytes({0x80}), std::unexpected(reason::ends_early), 1},
        {bytes({}), std::unexpected(reason::ends_early), 0},
    };
    for (const Case& c : cases) {
        Cursor in(c.in);
        EXPECT_EQ(read_varint(in), c.want) << ::testing::PrintToString(c.in);
        EXPECT_EQ(in.position(), c.used) << ::testing::PrintToString(c.in);
    }
}

TEST(FormatCodec, ZigzagNumbersAlternateSigns) {
    // Zigzag maps n >= 0 to 2n and n < 0 to -2n - 1, so small magnitudes of either sign stay
    // short. -64 becomes 127 and fits one byte; 64 becomes 128 and needs two.
    const std::pair<int64_t, Bytes> cases[] = {
        {0, bytes({0})}, {-1, bytes({1})},     {1, bytes({2})},           {-2, bytes({3})},
        {2, bytes({4})}, {-64, bytes({0x7F})}, {64, bytes({0x80, 0x01})},
    };
    for (const auto& [value, encoded] : cases) {
        Bytes out;
        write_signed(out, value);
        EXPECT_EQ(out, encoded) << value;
        Cursor in(out);
        EXPECT_EQ(read_signed(in), value);
    }
    // The extremes map to 2^64 - 1 and 2^64 - 2, the top of the unsigned range, where an overflow
    // in the mapping would show.
    for (int64_t extreme :
         {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
        Bytes out;
        write_signed(out, extreme);
        Cursor in(out);
        EXPECT_EQ(read_signed(in), extreme);
    }
}

TEST(FormatCodec, BlocksStrsAndOptionalStrings) {
    // A block and a str are both a length and then the bytes. An optional string stores its size
    // plus one, leaving 0 for nullopt, so the empty string is 1 and "ab" is 3.
    Bytes out;
    write_block(out, bytes({1, 2, 3}));
    write_str(out, "é");
    write_bytes(out, std::nullopt);
    write_bytes(out, "");
    write_bytes(out, "ab");
    EXPECT_EQ(out, bytes({3, 1, 2, 3, 2, 0xC3, 0xA9, 0, 1, 3, 'a', 'b'}));

    Cursor in(out);
    EXPECT_EQ(read_block(in).value().size(), 3u);
    EXPECT_EQ(read_str(in), "é");
    EXPECT_EQ(read_string(in).value(), std::nullopt);
    EXPECT_EQ(read_string(in).value(), "");
    EXPECT_EQ(read_string(in).value(), "ab");
    EXPECT_TRUE(in.at_end());

    // One input goes through both readers, which take its first number differently: as the length
    // for a str, as the length plus one for an optional string. So {3, 0xC3, 0x28} ends early as a
    // str of three bytes, while as a string it has its two bytes and fails on the UTF-8 check.
    struct Failure {
        Bytes in;
        Reason str, string;
    };
    const Failure failures[] = {
        {bytes({5, 'a'}), reason::ends_early, reason::ends_early},
        {bytes({2, 0xC3, 0x28}), reason::string_not_utf8, reason::string_not_utf8},
        {bytes({3, 0xC3}), reason::ends_early, reason::ends_early},
        {bytes({3, 0xC3, 0x28}), reason::ends_early, reason::string_not_utf8},
        // A count near 2^64 must not wrap around the end check.
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), reason::ends_early,
         reason::ends_early},
    };
    for (const Failure& f : failures) {
        Cursor a(f.in), b(f.in);
        EXPECT_EQ(read_str(a), std::unexpected(f.str)) << ::testing::PrintToString(f.in);
        EXPECT_EQ(read_string(b), std::unexpected(f.string)) << ::testing::PrintToString(f.in);
    }
}

TEST(FormatCodec, IdsAreMostSignificantByteFirstAndPeersLittleEndian) {
    Bytes out;
    write_id(out, Ulid{0, 1});
    write_id(out, Ulid{0x0102030405060708, 0x090A0B0C0D0E0F10});
    write_fixed64(out, 0x0102030405060708);
    // Ulid{0, 1} has its high half first: fifteen zero bytes, then 1. The second id counts up from
    // 1 to 16, and the fixed 64-bit number counts down from 8 to 1 because its lowest byte comes
    // first.
    Bytes want(15, 0);
    want.push_back(1);
    for (int i = 1; i <= 16; ++i)
        want.push_back(static_cast<uint8_t>(i));
    for (int i = 8; i >= 1; --i)
        want.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(out, want);
    Cursor in(out);
    EXPECT_EQ(read_id(in), (Ulid{0, 1}));
    EXPECT_EQ(read_id(in), (Ulid{0x0102030405060708, 0x090A0B0C0D0E0F10}));
    EXPECT_EQ(read_fixed64(in), 0x0102030405060708u);
    EXPECT_EQ(read_id(in), std::unexpected(reason::ends_early));
}

TEST(FormatCodec, TimesAreMillisecondsFromABaseThenNanoseconds) {
    struct Case {
        UtcTime time;
        int64_t base;
        Bytes encoded;
    };
    // A time is stored as its milliseconds less the base, in zigzag, then the nanoseconds left
    // within that millisecond. 1002 ms from base 0 is 2004, written 0xD4 0x0F; from base 1002 it
    // is 0.
    const Case cases[] = {
        {{0, 0}, 0, bytes({0, 0})},
        {{1, 2'000'003}, 0, bytes({0xD4, 0x0F, 0x03})},  // 1002 ms, 3 ns
        {{1, 2'000'003}, 1002, bytes({0, 3})},
        {{1, 0}, 1001, bytes({1, 0})},                         // one millisecond before the base
        {{-1, 999'999'999}, 0, bytes({1, 0xBF, 0x84, 0x3D})},  // -1 ms, 999,999 ns
    };
    for (const Case& c : cases) {
        Bytes out;
        write_time(out, c.time, c.base);
        EXPECT_EQ(out, c.encoded) << c.time.seconds << "." << c.time.nanos;
        Cursor in(out);
        const auto back = read_time(in, c.base);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.time);
    }
    // Milliseconds round down, not toward zero: -1 s plus 999 whole ms is -1 ms, which keeps the
    // nanosecond remainder between 0 and 999,999.
    EXPECT_EQ(whole_millis({-1, 999'999'999}), -1);
}

TEST(FormatCodec, TimesOutsideTheirRangeAreRefused) {
    const auto read = [](Bytes in, int64_t base) {
        Cursor c(in);
        return read_time(c, base);
    };
    // 0xC0 0x84 0x3D is 1,000,000, one more than the largest remainder; a whole millisecond
    // belongs in the first number.
    EXPECT_EQ(read(bytes({0, 0xC0, 0x84, 0x3D}), 0),
              std::unexpected(reason::nanos_past_millisecond));
    // The zigzag of 1 added to the largest base overflows.
    EXPECT_EQ(read(bytes({2, 0}), std::numeric_limits<int64_t>::max()),
              std::unexpected(reason::time_out_of_range));
    // The first millisecond of year -262,143 and the last of 262,142 read; one past does not.
    constexpr int64_t first = -8'334'601'228'800'000;
    // Exclusive, unlike first: the byte 1 is -1 and gives the last readable millisecond, while the
    // byte 0 gives end itself and is refused.
    constexpr int64_t end = 8'210'266'876'800'000;
    EXPECT_TRUE(read(bytes({0, 0}), first).has_value());
    EXPECT_EQ(read(bytes({1, 0}), first), std::unexpected(reason::time_out_of_range));
    EXPECT_TRUE(read(bytes({1, 0}), end).has_value());
    EXPECT_EQ(read(bytes({0, 0}), end), std::unexpected(reason::time_out_of_range));
    EXPECT_EQ(read(bytes({0}), 0), std::unexpected(reason::ends_early));
}

}  // namespace
}  // namespace penloft::core::format
