// Byte forms, limits and failures of the four column strategies.
#include <gtest/gtest.h>

#include "tests/vorn/columnar_test_support.h"

namespace vorn::columnar {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using E = ColumnarError;

// A run header as written: the zigzag LEB128 of h.
Bytes header(int64_t h) {
    // A zero or positive h becomes 2h and a negative one -2h - 1. Positive h means h copies of the
    // single value that follows, negative h means -h separate values, so header(3) is the byte 06
    // and header(-1) is 01.
    Bytes out;
    write_leb128(out, zigzag_encode(h));
    return out;
}

TEST(RleStrategy, WritesTheFixedBytesAndReadsThemBack) {
    struct Case {
        std::vector<uint64_t> values;
        Bytes bytes;
    };
    // In {1, 2, 2} the literal run has to stop before the first 2: 01 01 is one separate value,
    // then 04 02 is two copies of 2. An empty column has no bytes at all, not even a count.
    const Case cases[] = {
        {{5, 5, 5, 7}, {0x06, 0x05, 0x01, 0x07}},
        {{1, 2, 3}, {0x05, 0x01, 0x02, 0x03}},
        {{1, 2, 2}, {0x01, 0x01, 0x04, 0x02}},
        {{7}, {0x01, 0x07}},
        {{}, {}},
        {{1, 2, 2, 3}, {0x01, 0x01, 0x04, 0x02, 0x01, 0x03}},
        {{300, 300}, {0x04, 0xAC, 0x02}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rle(c.values), c.bytes) << debug(c.values);
        EXPECT_EQ(strict(RleDecoder<uint64_t>(c.bytes)), c.values) << debug(c.values);
        EXPECT_EQ(lenient(RleDecoder<uint64_t>(c.bytes)), c.values) << debug(c.values);
    }
}

TEST(RleStrategy, EachElementTypeHasItsOwnValueForm) {
    // A uint8_t is written as a raw byte. As a varint 200 would take two bytes, C8 01, but here C8
    // stands alone and the next 01 is the header of a literal run of one.
    EXPECT_EQ(rle<uint8_t>({200, 200, 1}), (Bytes{0x04, 0xC8, 0x01, 0x01}));
    EXPECT_EQ(rle<uint32_t>({UINT32_MAX}), (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    EXPECT_EQ(rle<i128>({-1, 1}), (Bytes{0x03, 0x01, 0x02}));

    // A u32 value whose fifth byte holds bits beyond 32 is malformed.
    const Bytes wide = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x10};
    EXPECT_EQ(strict(RleDecoder<uint32_t>(wide)).error(), E(SerialErrorKind::BadVarint));
    // An i128 difference may take 19 bytes, the last at most 3.
    Bytes max128 = {0x01};
    // Eighteen bytes of seven bits give 126 bits and the final 03 the last two, so the varint is
    // 2^128 - 1. Zigzag decoding turns that into the most negative i128, which is the value
    // expected below.
    max128.insert(max128.end(), 18, 0xFF);
    max128.push_back(0x03);
    EXPECT_EQ(strict(RleDecoder<i128>(max128)), (std::vector<i128>{i128(~(~u128(0) >> 1))}));
    max128.back() = 0x04;
    EXPECT_EQ(strict(RleDecoder<i128>(max128)).error(), E(SerialErrorKind::BadVarint));
}

TEST(RleStrategy, DecodingFailsOnBadRunsAndValues) {
    struct Case {
        const char* name;
        Bytes bytes;
        E error;
    };
    // The limit is checked before the values are read: the literal run of 1000000001 has no bytes
    // behind it and still reports its count. For INT64_MIN the count is 9223372036854775808, which
    // does not fit int64_t, so the header cannot simply be negated.
    const Case cases[] = {
        {"run header 0", {0x00}, E::RleDecodeError{"Invalid count"}},
        {"repeat run above the limit", concat(header(1'000'000'001), {0x07}),
         E::RleDecodeError{"decode Rle count is too large : 1000000001"}},
        {"literal run above the limit", header(-1'000'000'001),
         E::RleDecodeError{"decode Rle count is too large : 1000000001"}},
        {"most negative header", header(INT64_MIN),
         E::RleDecodeError{"decode Rle count is too large : 9223372036854775808"}},
        {"repeat value missing", {0x04}, E(SerialErrorKind::UnexpectedEnd)},
        {"literal value missing", {0x03, 0x01}, E(SerialErrorKind::UnexpectedEnd)},
        {"value inside a varint", {0x01, 0x80}, E(SerialErrorKind::UnexpectedEnd)},
        {"value too long", concat({0x01}, Bytes(10, 0xFF)), E(SerialErrorKind::BadVarint)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strict(RleDecoder<uint64_t>(c.bytes)).error(), c.error) << c.name;
        EXPECT_EQ(lenient(RleDecoder<uint64_t>(c.bytes)).error(), c.error) << c.name;
    }
}

TEST(RleStrategy, AnUnreadableRunHeaderFailsOnlyTheStrictRead) {
    // Values, then a header that is cut short, or too long for 64 bits.
    const Bytes cut = {0x01, 0x07, 0x80};
    // The lone 80 promises another byte that is not there. Both reads take a header cut off like
    // this as the end of the column, so the 7 before it is kept.
    EXPECT_EQ(strict(RleDecoder<uint64_t>(cut)), std::vector<uint64_t>{7});
    EXPECT_EQ(lenient(RleDecoder<uint64_t>(cut)), std::vector<uint64_t>{7});

    const Bytes malformed = concat({0x01, 0x07}, Bytes(10, 0xFF));
    // A header that runs on past 64 bits is an error to the strict read, which then returns none
    // of the values before it. The lenient read ends the column there instead.
    EXPECT_EQ(strict(RleDecoder<uint64_t>(malformed)).error(), E(SerialErrorKind::BadVarint));
    EXPECT_EQ(lenient(RleDecoder<uint64_t>(malformed)), std::vector<uint64_t>{7});
}

TEST(RleStrategy, RunsOfTheLimitAreAccepted) {
    const Bytes bytes = concat(header(1'000'000'000), {0x07});
    RleDecoder<uint8_t> decoder(bytes);
    auto taken = decoder.take_n(3);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->values, (std::vector<uint8_t>{7, 7, 7}));
}

TEST(RleStrategy, EncodersSplitRunsLongerThanTheLimit) {
    // Limit 3: a run of seven is 3 + 3 + 1, a literal run of five is 2 + 3.
    const Bytes run = rle<uint64_t>(std::vector<uint64_t>(7, 7), 3);
    EXPECT_EQ(run, (Bytes{0x06, 0x07, 0x06, 0x07, 0x01, 0x07}));
    EXPECT_EQ(strict(RleDecoder<uint64_t>(run)), std::vector<uint64_t>(7, 7));

    const Bytes literal = rle<uint64_t>({1, 2, 3, 4, 5}, 3);
    EXPECT_EQ(literal, (Bytes{0x03, 0x01, 0x02, 0x05, 0x03, 0x04, 0x05}));
    EXPECT_EQ(strict(RleDecoder<uint64_t>(literal)), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
}

TEST(RleStrategy, TakeNReturnsTheBytesAfterTheRunItStoppedIn) {
    const Bytes bytes = {0x0A, 0x07, 0x01, 0x09};  // five 7s, then 9
    RleDecoder<uint64_t> decoder(bytes);
    auto taken = decoder.take_n(3);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->values, (std::vector<uint64_t>{7, 7, 7}));
    // The two 7s left over from the run of five are not in the rest, which starts at the next
    // header. Decoding the rest on its own therefore gives 9, not 7, 7, 9.
    EXPECT_EQ(to_bytes(taken->rest), (Bytes{0x01, 0x09}));

    RleDecoder<uint64_t> empty(ByteSpan{});
    auto none = empty.take_n(0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->values.empty());
}

TEST(RleStrategy, TakeNFailsWhenTheColumnHoldsFewerValues) {
    const Bytes seven = {0x01, 0x07};
    EXPECT_EQ(RleDecoder<uint64_t>(seven).take_n(2).error(),
              E(E::RleDecodeError{"The elements of decoder is less than n(2)"}));
    // Also for a malformed header, and without reserving room for the stated count.
    const Bytes malformed = Bytes(10, 0xFF);
    EXPECT_EQ(RleDecoder<uint64_t>(malformed).take_n(size_t{1} << 60).error(),
              E(E::RleDecodeError{"The elements of decoder is less than n(1152921504606846976)"}));
    // Other failures keep their own error.
    const Bytes zero = {0x00};
    EXPECT_EQ(RleDecoder<uint64_t>(zero).take_n(1).error(), E(E::RleDecodeError{"Invalid count"}));
}

TEST(DeltaRleStrategy, WritesTheFixedBytesAndReadsThemBack) {
    // The column is stored as differences from the value before, starting from 0: 10, 1, 1, 1. The
    // 10 is a literal run, 01 14, since zigzag makes it 20, and the three 1s are a repeat run, 06
    // 02.
    EXPECT_EQ(delta<uint64_t>({10, 11, 12, 13}), (Bytes{0x01, 0x14, 0x06, 0x02}));
    EXPECT_EQ(delta<uint64_t>({5, 3}), (Bytes{0x03, 0x0A, 0x03}));
    EXPECT_EQ(delta<int32_t>({}), Bytes{});
    EXPECT_EQ(strict(DeltaRleDecoder<uint64_t>(Bytes{0x01, 0x14, 0x06, 0x02})),
              (std::vector<uint64_t>{10, 11, 12, 13}));

    // The step from INT64_MIN to INT64_MAX is 2^64 - 1, more than int64_t can hold. The
    // differences therefore need a wider type, and the column must survive the largest steps in
    // both directions.
    const std::vector<int64_t> extremes = {INT64_MIN, INT64_MAX, 0, INT64_MIN, -1};
    EXPECT_EQ(strict(DeltaRleDecoder<int64_t>(delta(extremes))), extremes);
    const std::vector<uint64_t> wide = {UINT64_MAX, 0, UINT64_MAX};
    EXPECT_EQ(strict(DeltaRleDecoder<uint64_t>(delta(wide))), wide);
}

TEST(DeltaRleStrategy, SumsOutsideTheColumnTypeFail) {
    const Bytes four_g = delta<uint64_t>({4294967295, 4294967296});
    auto u32 = strict(DeltaRleDecoder<uint32_t>(four_g));
    EXPECT_EQ(u32.error(), E(E::RleDecodeError{"4294967296 cannot be safely converted from i128"}));

    const Bytes two_g = delta<int64_t>({2147483648});
    EXPECT_EQ(lenient(DeltaRleDecoder<int32_t>(two_g)).error(),
              E(E::RleDecodeError{"2147483648 cannot be safely converted from i128"}));
    EXPECT_EQ(strict(DeltaRleDecoder<uint64_t>(delta<int32_t>({-1}))).error(),
              E(E::RleDecodeError{"-1 cannot be safely converted from i128"}));
}

TEST(DeltaRleStrategy, TheRunningSumSaturatesInsteadOfWrapping) {
    const i128 max = static_cast<i128>(~u128(0) >> 1);
    // max + max stays at max, so taking max away again comes back to 0 (wrapping would not).
    const Bytes bytes = rle<i128>({max, max, -max, 1});
    DeltaRleDecoder<uint64_t> decoder(bytes);
    const E too_big = E::RleDecodeError{
        "170141183460469231731687303715884105727 cannot be safely converted from i128"};
    // A sum that does not fit the type fails that one call but stays in the decoder, and later
    // calls go on from it. The sums are max, max, 0 and 1; a wrapped second sum would be -2 and
    // show in the error text.
    EXPECT_EQ(decoder.next().error(), too_big);
    EXPECT_EQ(decoder.next().error(), too_big);
    EXPECT_EQ(*decoder.next(), std::optional<uint64_t>(0));
    EXPECT_EQ(*decoder.next(), std::optional<uint64_t>(1));
}

// The bytes are run lengths only, as plain varints without zigzag. The flag starts at false and
// flips after each run, so a column that begins with true opens with a run of length 0: true,
// true, false is 00 02 01.
TEST(BoolRleStrategy, WritesTheFixedBytesAndReadsThemBack) {
    struct Case {
        std::vector<bool> values;
        Bytes bytes;
    };
    const Case cases[] = {
        {{true, true, false}, {0x00, 0x02, 0x01}},
        {{false, false}, {0x02}},
        {{true}, {0x00, 0x01}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bools(c.values), c.bytes);
        EXPECT_EQ(strict(BoolRleDecoder(c.bytes)), c.values);
    }
    // Every empty run still flips the flag.
    EXPECT_EQ(strict(BoolRleDecoder(Bytes{0x00, 0x00, 0x03})),
              (std::vector<bool>{false, false, false}));
}

TEST(BoolRleStrategy, EncodersCutLongRunsWithAnEmptyRun) {
    // With a limit of 2 the five trues become 2, 2 and 1. Each 00 between them is an empty run of
    // false; without it the second 2 would read as two falses.
    const Bytes bytes = bools(std::vector<bool>(5, true), 2);
    EXPECT_EQ(bytes, (Bytes{0x00, 0x02, 0x00, 0x02, 0x00, 0x01}));
    EXPECT_EQ(strict(BoolRleDecoder(bytes)), std::vector<bool>(5, true));
}

TEST(BoolRleStrategy, DecodingFailsOnBadLengths) {
    Bytes too_long;
    write_leb128(too_long, 1'000'000'001);
    const E too_large = E::RleDecodeError{"decode Rle count is too large : 1000000001"};
    EXPECT_EQ(strict(BoolRleDecoder(too_long)).error(), too_large);
    EXPECT_EQ(lenient(BoolRleDecoder(too_long)).error(), too_large);

    Bytes limit;
    write_leb128(limit, 1'000'000'000);
    EXPECT_EQ(BoolRleDecoder(limit).take_n(2)->values, (std::vector<bool>{false, false}));

    const Bytes malformed = concat({0x01}, Bytes(10, 0xFF));
    EXPECT_EQ(strict(BoolRleDecoder(malformed)).error(), E(SerialErrorKind::BadVarint));
    EXPECT_EQ(lenient(BoolRleDecoder(malformed)), std::vector<bool>{false});
    const Bytes cut = {0x01, 0x80};
    EXPECT_EQ(strict(BoolRleDecoder(cut)), std::vector<bool>{false});
}

TEST(BoolRleStrategy, TakeNReturnsTheRestOrFailsWhenShort) {
    const Bytes bytes = {0x02, 0x01, 0xAA};
    BoolRleDecoder decoder(bytes);
    auto taken = decoder.take_n(2);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->values, (std::vector<bool>{false, false}));
    // The two falses use up the first run exactly, and the next length, 01, is left in the rest.
    // The flag is not part of the rest: a new decoder would read that run as false, not true.
    EXPECT_EQ(to_bytes(taken->rest), (Bytes{0x01, 0xAA}));

    EXPECT_EQ(BoolRleDecoder(Bytes{0x02}).take_n(size_t{1} << 60).error(),
              E(E::RleDecodeError{"The elements of decoder is less than n(1152921504606846976)"}));
}

TEST(DeltaOfDeltaStrategy, WritesTheFixedBytesAndReadsThemBack) {
    struct Case {
        std::vector<int64_t> values;
        Bytes bytes;
    };
    // The layout is a tag for the head, the head as a zigzag varint, the number of bits used in
    // the last byte, then the codes. 100, 101, 102, 104 has steps 1, 1, 2 and step changes 1, 0,
    // 1. A change of 0 is the bit 0; a change of 1 is 10 and seven bits holding 1 + 63. That makes
    // 19 bits, A0 28 00, with 3 used in the last byte.
    const Case cases[] = {
        {{100, 101, 102, 104}, {0x01, 0xC8, 0x01, 0x03, 0xA0, 0x28, 0x00}},
        {{7}, {0x01, 0x0E, 0x00}},
        {{}, {0x00, 0x00}},
        {{0, 1000}, {0x01, 0x00, 0x08, 0xEB, 0xE7}},
        {std::vector<int64_t>(9, 1), {0x01, 0x02, 0x08, 0x00}},
    };
    for (const auto& c : cases) {
        // For {0, 1000} the change 1000 takes the prefix 1110 and twelve bits holding 1000 + 2047,
        // together EB E7. A full last byte is written as 8; the count 0 marks a stream without
        // bits.
        const Bytes bytes = dod(c.values);
        EXPECT_EQ(bytes, c.bytes) << debug(c.values);
        auto decoder = DeltaOfDeltaDecoder::create(bytes);
        ASSERT_TRUE(decoder);
        auto taken = decoder->take_n(c.values.size());
        ASSERT_TRUE(taken);
        EXPECT_EQ(std::vector<int64_t>(taken->values.begin(), taken->values.end()), c.values);
        EXPECT_TRUE(taken->rest.empty());
    }
}

TEST(DeltaOfDeltaStrategy, EachCodeClassReadsBackAtItsBounds) {
    // Each pair of steps (d, -d) puts d and then -d through the code; the bounds of every
    // class appear as d.
    const int64_t dods[] = {64,      -63,      256,     -255,     2048,        -2047,
                            1048576, -1048575, 1048577, -1048576, -2147483648, 0};
    // After each pair the step is back at 0 and the value has moved by d. The values start at 2^31
    // because take_n gives uint32_t: the pair with -2147483648 takes them down to 5, still not
    // negative.
    std::vector<int64_t> values = {2147483648};
    int64_t step = 0;
    for (int64_t d : dods) {
        // Seven payload bits less 63 cover -63 to 64, so the bounds are not symmetric. When d is
        // the upper bound 64, its negative -64 already needs the next class.
        for (int64_t change : {d, -d}) {
            step += change;
            values.push_back(values.back() + step);
        }
    }
    const Bytes bytes = dod(values);
    auto decoder = DeltaOfDeltaDecoder::create(bytes);
    ASSERT_TRUE(decoder);
    auto taken = decoder->take_n(values.size());
    ASSERT_TRUE(taken);
    EXPECT_EQ(std::vector<int64_t>(taken->values.begin(), taken->values.end()), values);
}

TEST(DeltaOfDeltaStrategy, CreateChecksTheHeadAndTheBitCount) {
    struct Case {
        const char* name;
        Bytes bytes;
        E error;
    };
    const Case cases[] = {
        {"empty", {}, E(SerialErrorKind::UnexpectedEnd)},
        {"no bit count", {0x00}, E::RleDecodeError{"Invalid DeltaOfDelta input"}},
        {"bad head tag", {0x02}, E(SerialErrorKind::BadOption)},
        {"head cut short", {0x01, 0x80}, E(SerialErrorKind::UnexpectedEnd)},
        {"head too long", concat({0x01}, Bytes(10, 0xFF)), E(SerialErrorKind::BadVarint)},
        // A count above 8 would let the reader run past the last byte.
        {"bit count above 8", {0x00, 0x09, 0xFF}, E::RleDecodeError{"Invalid DeltaOfDelta input"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeltaOfDeltaDecoder::create(c.bytes).error(), c.error) << c.name;
    }
}

TEST(DeltaOfDeltaStrategy, TakeNFailsInAnOrderlyWay) {
    struct Case {
        const char* name;
        Bytes bytes;
        size_t n;
        E error;
    };
    // With C0 and two used bits only 11 is there, an unfinished prefix. With A0 and four used bits
    // the prefix 10 has two of its seven payload bits. A stream that ends between codes is
    // reported as too few elements instead.
    const Case cases[] = {
        {"no flag bit",
         {0x01, 0x0E, 0x00},
         5,
         E::RleDecodeError{"The elements of decoder is less than n (5)"}},
        {"no head, no bits",
         {0x00, 0x00},
         1,
         E::RleDecodeError{"The elements of decoder is less than n (1)"}},
        {"stream ends inside a prefix",
         {0x01, 0x00, 0x02, 0xC0},
         2,
         E::RleDecodeError{"DeltaOfDelta value is cut short"}},
        {"stream ends inside a payload",
         {0x01, 0x00, 0x04, 0xA0},
         2,
         E::RleDecodeError{"DeltaOfDelta value is cut short"}},
        {"negative head",
         {0x01, 0x01, 0x00},
         1,
         E::RleDecodeError{"-1 cannot be safely converted from i128"}},
        // Head 4294967295, then a step of 1 (the code 10 1000000).
        {"above u32",
         {0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x1F, 0x01, 0xA0, 0x00},
         2,
         E::RleDecodeError{"4294967296 cannot be safely converted from i128"}},
        {"huge n",
         {0x01, 0x0E, 0x00},
         size_t{1} << 60,
         E::RleDecodeError{"The elements of decoder is less than n (1152921504606846976)"}},
    };
    for (const auto& c : cases) {
        auto decoder = DeltaOfDeltaDecoder::create(c.bytes);
        ASSERT_TRUE(decoder) << c.name;
        EXPECT_EQ(decoder->take_n(c.n).error(), c.error) << c.name;
    }
}

TEST(DeltaOfDeltaStrategy, TakeNHandsBackTheBytesAfterTheStream) {
    Bytes bytes = dod({1, 2, 3});  // 10 bits of codes
    bytes.push_back(0xAA);
    bytes.push_back(0xBB);
    auto decoder = DeltaOfDeltaDecoder::create(bytes);
    ASSERT_TRUE(decoder);
    auto taken = decoder->take_n(3);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->values, (std::vector<uint32_t>{1, 2, 3}));
    // Ten bits end inside the second code byte, so the rest starts at the byte after it. The
    // unused bits of a partly read byte are not handed back.
    EXPECT_EQ(to_bytes(taken->rest), (Bytes{0xAA, 0xBB}));
}

TEST(DeltaOfDeltaStrategy, OverflowingPushesFailAndLeaveTheEncoderUsable) {
    DeltaOfDeltaEncoder a;
    ASSERT_TRUE(a.push(0));
    ASSERT_TRUE(a.push(INT64_MAX));
    EXPECT_EQ(a.push(INT64_MIN).error(), E(E::RleEncodeError{"delta overflow 64 bits"}));

    DeltaOfDeltaEncoder b;
    ASSERT_TRUE(b.push(INT64_MAX));
    ASSERT_TRUE(b.push(0));  // delta -INT64_MAX
    // Here the step, INT64_MAX - 0, fits, but its change from the last step is INT64_MAX +
    // INT64_MAX. The two overflows are checked apart and have their own messages.
    EXPECT_EQ(b.push(INT64_MAX).error(), E(E::RleEncodeError{"delta of delta overflow 64 bits"}));

    DeltaOfDeltaEncoder c;
    ASSERT_TRUE(c.push(5));
    ASSERT_TRUE(c.push(6));
    // The refused value must change neither the last value, the last step nor the bits. The 7 that
    // follows is then coded against 6 with step 1, and the three accepted values read back without
    // a gap.
    ASSERT_FALSE(c.push(INT64_MIN));
    ASSERT_TRUE(c.push(7));
    const Bytes bytes = std::move(c).finish();
    auto decoder = DeltaOfDeltaDecoder::create(bytes);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->take_n(3)->values, (std::vector<uint32_t>{5, 6, 7}));
}

}  // namespace
}  // namespace vorn::columnar
