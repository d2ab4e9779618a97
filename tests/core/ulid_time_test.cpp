/*
 * Checks the id type, the clock that makes ids and times, and the RFC 3339 text of UTC times. An
 * id is a 128-bit number in two halves whose top 48 bits hold the milliseconds of its creation.
 * Two scoped objects change what the clock answers while they live: FixedTime holds the time still
 * on its own thread, and SeededIds makes the random bits repeatable. Their effect ends with their
 * scope, so the blocks and lambdas below mark exactly where each one applies.
 */
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "penloft/core/model/clock.h"
#include "penloft/core/model/ulid.h"
#include "penloft/core/model/utc_time.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

TEST(Ulid, TextRoundTripsAndSortsWithTheNumber) {
    const Ulid samples[] = {Ulid{0, 0}, Ulid{~0ULL, ~0ULL}, Ulid{0x0123456789ABCDEFULL, 42}};
    for (const Ulid id : samples) {
        EXPECT_EQ(Ulid::parse(id.to_string()), id);
    }
    // 26 characters of 5 bits could hold 130 bits, two more than the number has, so the first
    // character never goes above 7.
    EXPECT_EQ((Ulid{~0ULL, ~0ULL}.to_string()), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
    EXPECT_EQ((Ulid{0, 1}.to_string()), "00000000000000000000000001");
    const Ulid a = clock::new_ulid();
    // The high half decides first: a low half of 5 does not outweigh a high half of 1.
    EXPECT_LT((Ulid{0, 5}), (Ulid{1, 0}));
    EXPECT_NE(a, clock::new_ulid());
}

TEST(Ulid, ParsingRefusesWhatIsNotOne) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // The valid length is 26, so 25 and 27 characters fail before anything else is reported. A
    // leading 8 would need a 129th bit and is reported as an invalid character, like the letters U
    // and I, which the alphabet leaves out.
    for (const Case& c : {
             Case{"0000000000000000000000000", "invalid length"},
             Case{"000000000000000000000000000", "invalid length"},
             Case{"0000000000000000000000000U", "invalid character"},
             Case{"0000000000000000000000000I", "invalid character"},
             Case{"80000000000000000000000000", "invalid character"},
             Case{"0000000000000000000000000-", "invalid character"},
         }) {
        const auto parsed = Ulid::parse(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
    const std::string lower = "01arz3ndektsv4rrffq69g5fav";
    EXPECT_EQ(Ulid::parse(lower), Ulid::parse("01ARZ3NDEKTSV4RRFFQ69G5FAV"));
    // parse takes lower case, but the canonical form accepts just the spelling that to_string
    // writes.
    EXPECT_FALSE(parse_canonical_ulid(lower));
    EXPECT_TRUE(parse_canonical_ulid("01ARZ3NDEKTSV4RRFFQ69G5FAV"));
}

TEST(Ulid, NewOnesCarryTheTimeInTheirTopBits) {
    const UtcTime before = clock::now();
    const Ulid id = clock::new_ulid();
    // The low 16 bits of the high half are not part of the time, so they are shifted away.
    const uint64_t millis = id.hi >> 16;
    EXPECT_GE(millis, static_cast<uint64_t>(before.seconds) * 1000);
    // Five seconds of slack keep a slow machine from failing this.
    EXPECT_LE(millis, static_cast<uint64_t>(before.seconds + 5) * 1000);
}

TEST(Ulid, ASeedMakesTheSameRandomBitsUntilItEnds) {
    const auto draw = [](uint64_t seed) {
        const clock::SeededIds ids(seed);
        // Only the low half is compared, because the high half also carries the time, which may
        // move on between draws. The braces fix the order of the two calls, so both draws take
        // from the seeded sequence in the same order.
        return std::pair{clock::new_ulid().lo, clock::new_peer_id()};
    };
    EXPECT_EQ(draw(7), draw(7));
    EXPECT_NE(draw(7), draw(8));
    // Without a seed the system's random source answers again.
    EXPECT_NE(clock::new_peer_id(), clock::new_peer_id());
}

TEST(Clock, AFixedTimeHoldsOnItsOwnThreadUntilItEnds) {
    const UtcTime fixed{1'700'000'000, 123'456'789};
    const UtcTime inner{86'400, 0};
    {
        const clock::FixedTime at(fixed);
        EXPECT_EQ(clock::now(), fixed);
        // 1'700'000'000 seconds and 123'456'789 nanoseconds make 1'700'000'000'123 milliseconds;
        // the rest is cut off.
        EXPECT_EQ(clock::new_ulid().hi >> 16, 1'700'000'000'123ULL);
        {
            const clock::FixedTime nested(inner);
            EXPECT_EQ(clock::now(), inner);
        }
        EXPECT_EQ(clock::now(), fixed);
        UtcTime elsewhere;
        // The fixed time belongs to one thread, so the new thread reads the real clock. join()
        // comes before the value is read, which keeps the two threads from racing.
        std::thread([&] { elsewhere = clock::now(); }).join();
        EXPECT_GT(elsewhere.seconds, fixed.seconds);
        // Fixed time and seeded ids make the same ids again; names that must not repeat do not.
        const auto seeded = [] {
            const clock::SeededIds ids(3);
            return std::pair{clock::new_ulid(), clock::system_ulid()};
        };
        const auto first = seeded();
        const auto second = seeded();
        EXPECT_EQ(first.first, second.first);
        // system_ulid takes neither the seed nor the fixed time: the two draws differ, and the
        // time in the first is later than the fixed one.
        EXPECT_NE(first.second, second.second);
        EXPECT_GT(first.second.hi >> 16, 1'700'000'000'123ULL);
    }
    EXPECT_GT(clock::now().seconds, fixed.seconds);
}

TEST(UtcTime, TextHasTheFewestFractionDigitsThatHoldTheNanoseconds) {
    // Rounds down to midnight and adds twelve hours: 1'700'000'000 leaves a remainder of 80'000,
    // so noon is 1'699'920'000 + 43'200 = 1'699'963'200.
    const int64_t noon = 1'700'000'000 - 1'700'000'000 % 86400 + 12 * 3600;
    struct Case {
        UtcTime time;
        std::string_view text;
    };
    // The fraction comes in groups of three digits: 250 ms gives .250 and not .25, 1'000 ns gives
    // six digits and 7 ns gives nine. A zero fraction is left out together with its dot. Times
    // before 1970 have negative seconds.
    for (const Case& c : {
             Case{{noon, 250'000'000}, "2023-11-14T12:00:00.250Z"},
             Case{{noon, 0}, "2023-11-14T12:00:00Z"},
             Case{{noon, 1'000}, "2023-11-14T12:00:00.000001Z"},
             Case{{noon, 7}, "2023-11-14T12:00:00.000000007Z"},
             Case{{0, 0}, "1970-01-01T00:00:00Z"},
             Case{{-1, 0}, "1969-12-31T23:59:59Z"},
             Case{{951'782'400, 0}, "2000-02-29T00:00:00Z"},
         }) {
        EXPECT_EQ(rfc3339_text(c.time), c.text);
        EXPECT_EQ(parse_rfc3339(c.text), c.time) << c.text;
    }
}

TEST(UtcTime, ParsingTakesOffsetsAndRefusesOtherText) {
    EXPECT_EQ(parse_rfc3339("2023-11-14T14:00:00+02:00"), parse_rfc3339("2023-11-14T12:00:00Z"));
    EXPECT_EQ(parse_rfc3339("2023-11-14t12:00:00.5z"), (UtcTime{1'699'963'200, 500'000'000}));
    // Refused are a missing time or zone, a day or hour that does not exist, a dot without digits,
    // a tenth fraction digit, trailing text and an offset without its colon.
    for (std::string_view bad :
         {"", "2023-11-14", "2023-11-14T12:00:00", "2023-02-29T00:00:00Z", "2023-11-14T24:00:00Z",
          "2023-11-14T12:00:00.Z", "2023-11-14T12:00:00.1234567890Z", "2023-11-14T12:00:00Zx",
          "2023-11-14T12:00:00+0200"}) {
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
    }
}

}  // namespace
}  // namespace penloft::core
