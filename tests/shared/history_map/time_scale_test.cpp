#include "penloft/shared/history_map/time_scale.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "map_support.h"

namespace penloft::shared::history_map {
namespace PENLOFT_FILE_LOCAL {

using test::utc;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(TimeScale, ParsesOnlyTheExactNames) {
    for (const TimeScale scale : kTimeScales)
        EXPECT_EQ(TimeScale::parse(scale.name()), scale) << scale.name();
    for (const char* other : {"day", " Day", "Day ", "", "Hours", "YEAR"})
        EXPECT_EQ(TimeScale::parse(other), std::nullopt) << '"' << other << '"';
}

TEST(TimeScale, TimeAtTurnsOffsetsIntoMoments) {
    const struct {
        TimeScale scale;
        double offset;
        Moment moment;
    } cases[] = {
        {TimeScale::Hour, 0, utc(1970, 1, 1)},
        {TimeScale::Year, 0, utc(1970, 1, 1)},
        {TimeScale::Hour, -0.32, utc(1969, 12, 31, 23, 59, 59)},
        {TimeScale::Week, 168, utc(1970, 1, 2)},
        {TimeScale::Month, -40, utc(1969, 12, 31)},
        // Half of January's 31 days.
        {TimeScale::Year, 60, utc(1970, 1, 16, 12)},
        {TimeScale::Year, 120, utc(1970, 2, 1)},
        {TimeScale::Year, -120, utc(1969, 12, 1)},
        {TimeScale::Year, -60, utc(1969, 12, 16, 12)},
        {TimeScale::Year, 79'440, utc(2025, 3, 1)},
    };
    for (const auto& c : cases) {
        const Moment found = c.scale.time_at(c.offset);
        EXPECT_EQ(found, c.moment)
            << c.scale.name() << " " << c.offset << ": " << found.seconds << "." << found.nanos;
    }
}

TEST(TimeScale, OffsetsOutsideTheRangesSaturateInsteadOfFailing) {
    for (const TimeScale scale : kTimeScales)
        EXPECT_EQ(scale.time_at(kNaN), utc(1970, 1, 1)) << scale.name();
    // Past the nanosecond range the linear scales stop at its ends.
    const Moment latest = TimeScale(TimeScale::Hour).time_at(kInfinity);
    EXPECT_EQ(latest.seconds, std::numeric_limits<int64_t>::max() / 1'000'000'000);
    const Moment earliest = TimeScale(TimeScale::Month).time_at(-1e300);
    EXPECT_EQ(earliest.seconds, std::numeric_limits<int64_t>::min() / 1'000'000'000 - 1);
    // A Year month beyond the calendar is January 1970; the fraction of an infinite offset is
    // no number and adds nothing.
    const TimeScale year = TimeScale::Year;
    EXPECT_EQ(year.time_at(kInfinity), utc(1970, 1, 1));
    EXPECT_EQ(year.time_at(-1.2e12), utc(1970, 1, 1));
    EXPECT_EQ(year.time_at(1.2e12 + 60), utc(1970, 1, 16, 12));
}

TEST(TimeScale, OffsetOfPlacesMoments) {
    const struct {
        TimeScale scale;
        Moment moment;
        double offset;
    } cases[] = {
        {TimeScale::Year, utc(2025, 3, 1), 79'440},
        // February 2024 has 29 days.
        {TimeScale::Year, utc(2024, 2, 15, 12), 77'940},
        {TimeScale::Year, utc(1969, 12, 16, 12), -60},
        {TimeScale::Day, utc(1970, 1, 1, 1), 96},
        {TimeScale::Week, utc(1970, 1, 2), 168},
        {TimeScale::Month, utc(1970, 1, 2), 40},
        // The time is taken to the millisecond, the rest dropped.
        {TimeScale::Hour, Moment{1, 999'900'000}, (1 + 0.999) * 0.32},
        {TimeScale::Hour, Moment{-1, 0}, -0.32},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.scale.offset_of(c.moment), c.offset) << c.scale.name();
}

TEST(TimeScale, OffsetAndTimeAtAreInverseWithinTheScalesPrecision) {
    std::mt19937_64 random(7);
    // Two centuries either side of the epoch, where the nanosecond count still fits.
    std::uniform_int_distribution<int64_t> seconds(-6'000'000'000, 6'000'000'000);
    std::uniform_int_distribution<uint32_t> nanos(0, 999'999'999);
    for (int i = 0; i < 2000; ++i) {
        const Moment moment{seconds(random), nanos(random)};
        for (const TimeScale scale : kTimeScales) {
            const Moment back = scale.time_at(scale.offset_of(moment));
            const double apart = std::abs(static_cast<double>(back.seconds - moment.seconds) +
                                          (static_cast<double>(back.nanos) - moment.nanos) / 1e9);
            // A double of about 1e9 px keeps some 1e-7 px, a fraction of a millisecond at any
            // linear scale; Year drops the nanoseconds and spreads a month over 120 px.
            const double allowed = scale == TimeScale::Year ? 1.0 : 1e-3 + 2e-6;
            EXPECT_LE(apart, allowed)
                << scale.name() << " at " << moment.seconds << "." << moment.nanos;
        }
    }
}

}  // namespace
}  // namespace penloft::shared::history_map
