/*
 * Checks the texts that history map labels give for moments built from UTC dates: upper-case axis
 * labels, times told relative to now, and captions that combine a name with a time.
 */
#include "penloft/shared/history_map/labels.h"

#include <gtest/gtest.h>

#include "map_support.h"

namespace penloft::shared::history_map {
namespace PENLOFT_FILE_LOCAL {

using test::utc;

// Hours are cut down, not rounded, so 09:40 reads 09:00. The 1969 case does the same just before
// 1970, where rounding towards the epoch would give the wrong day.
TEST(HistoryMapLabels, AxisLabelsAreUpperCase) {
    const Moment monday = utc(2026, 1, 5, 9, 40);
    EXPECT_EQ(day_label(monday), "MON 5 JAN");
    EXPECT_EQ(hour_label(monday), "MON 5 JAN 09:00");
    EXPECT_EQ(month_label(monday), "JAN 2026");
    EXPECT_EQ(day_label(utc(2025, 12, 28, 23, 59)), "SUN 28 DEC");
    EXPECT_EQ(hour_label(utc(1969, 12, 31, 23, 59, 59)), "WED 31 DEC 23:00");
    EXPECT_EQ(month_label(utc(-44, 3, 15)), "MAR -44");
}

// The calendar day decides, not the time elapsed: 23:50 is only 10 hours and 10 minutes before
// now, yet it reads "yesterday". The following day gets a full date.
TEST(HistoryMapLabels, TimeLabelsTellTheUtcDayAgainstNow) {
    const Moment now = utc(2026, 1, 5, 10, 0);
    const struct {
        Moment moment;
        const char* label;
    } cases[] = {
        {utc(2026, 1, 5, 9, 5), "09:05"},
        // Later the same day is still today.
        {utc(2026, 1, 5, 23, 59, 59), "23:59"},
        {utc(2026, 1, 5, 0, 0), "00:00"},
        {utc(2026, 1, 4, 23, 50), "yesterday 23:50"},
        {utc(2026, 1, 3, 8, 0), "Sat 3 Jan 08:00"},
        {utc(2026, 1, 6, 0, 1), "Tue 6 Jan 00:01"},
        {utc(2025, 11, 30, 14, 5), "Sun 30 Nov 14:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_label(c.moment, now), c.label);
}

// The time is shown only with a scale, and it moves up to the first line when there is no name.
TEST(HistoryMapLabels, FullTimeLabelNeedsANameOrAScale) {
    const Moment moment = utc(2026, 1, 5, 14, 5);
    const struct {
        std::optional<std::string_view> name;
        std::optional<TimeScale> scale;
        std::optional<TimeCaption> caption;
    } cases[] = {
        {"Chapter two", TimeScale::Day, TimeCaption{"Chapter two", "Mon 5 Jan, 14:05"}},
        {"Chapter two", std::nullopt, TimeCaption{"Chapter two", std::nullopt}},
        {std::nullopt, TimeScale::Year, TimeCaption{"Mon 5 Jan, 14:05", std::nullopt}},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(full_time_label(c.name, moment, c.scale), c.caption)
            << c.name.value_or("(none)") << " " << (c.scale ? c.scale->name() : "(none)");
}

// The time of day is clamped along with the date, hence 23:59 at the upper end.
TEST(HistoryMapLabels, MomentsBeyondTheCalendarReadAsItsEnds) {
    EXPECT_EQ(month_label(Moment{std::numeric_limits<int64_t>::max(), 0}), "DEC 32767");
    EXPECT_EQ(month_label(Moment{std::numeric_limits<int64_t>::min(), 0}), "JAN -32767");
    EXPECT_EQ(clock_text(Moment{std::numeric_limits<int64_t>::max(), 0}), "23:59");
}

}  // namespace
}  // namespace penloft::shared::history_map
