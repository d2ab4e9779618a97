#include "penloft/shared/history_map/axis_ticks.h"

#include <gtest/gtest.h>

#include "map_support.h"

namespace penloft::shared::history_map {
namespace PENLOFT_FILE_LOCAL {

using test::utc;

// The ticks of a view whose left edge shows `edge` at screen x 0.
AxisTicks ticks_at_edge(TimeScale scale, Moment edge, float width) {
    return axis_ticks(scale, scale.offset_of(edge), 0, 0, width);
}

const AxisTick* tick_with(const AxisTicks& ticks, std::string_view text) {
    for (const AxisTick& tick : ticks.ticks)
        if (tick.text == text) return &tick;
    return nullptr;
}

std::vector<std::string> texts(const AxisTicks& ticks) {
    std::vector<std::string> found;
    for (const AxisTick& tick : ticks.ticks)
        found.push_back(tick.text);
    return found;
}

TEST(HistoryMapAxisTicks, EachScaleNamesItsTicksAndThePeriodsTheyOpen) {
    const struct {
        TimeScale scale;
        Moment edge;
        const char* first;
        const char* major;
        const char* label;
        const char* minor;
        std::optional<std::string> pinned;
    } cases[] = {
        // The left moment is 300 px before the edge: 09:07:42 gives a first tick at 09:05. The
        // edge lies 20 minutes into its hour, whose label is pinned.
        {TimeScale::Hour, utc(2026, 1, 5, 9, 23, 20), "09:05", "10:00", "MON 5 JAN 10:00", "10:05",
         "MON 5 JAN 09:00"},
        {TimeScale::Day, utc(2026, 1, 5), "20:00", "00:00", "MON 5 JAN", "01:00", std::nullopt},
        {TimeScale::Week, utc(2026, 2, 1), "Fri 30", "Sun 1", "FEB 2026", "Mon 2", std::nullopt},
        {TimeScale::Month, utc(2026, 2, 1), "26", "1", "FEB 2026", "2", std::nullopt},
        {TimeScale::Year, utc(2026, 1, 1), "Oct", "Jan", "2026", "Feb", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale.name());
        const AxisTicks ticks = ticks_at_edge(c.scale, c.edge, 800);
        ASSERT_FALSE(ticks.ticks.empty());
        EXPECT_EQ(ticks.ticks.front().text, c.first);
        const AxisTick* major = tick_with(ticks, c.major);
        ASSERT_NE(major, nullptr);
        EXPECT_TRUE(major->major);
        EXPECT_EQ(major->label, c.label);
        const AxisTick* minor = tick_with(ticks, c.minor);
        ASSERT_NE(minor, nullptr);
        EXPECT_FALSE(minor->major);
        EXPECT_EQ(minor->label, std::nullopt);
        EXPECT_EQ(ticks.pinned_label, c.pinned);
    }
}

TEST(HistoryMapAxisTicks, MonthTicksOnlyTheFirstAndMondays) {
    // From Saturday 24 January 2026 at noon to 28 February at noon.
    const AxisTicks ticks = ticks_at_edge(TimeScale::Month, utc(2026, 2, 1), 800);
    EXPECT_EQ(texts(ticks), (std::vector<std::string>{"26", "1", "2", "9", "16", "23"}));
    // Ticks stand at their moments: a day is 40 px.
    EXPECT_FLOAT_EQ(tick_with(ticks, "9")->x, 8 * 40);
}

TEST(HistoryMapAxisTicks, ATickExactlyAtTheRightEndIsIncluded) {
    // Year offsets of whole months are exact: the right moment, 600 + 600 px after the left
    // one, is 1 November 2026.
    const TimeScale year = TimeScale::Year;
    const AxisTicks ticks = axis_ticks(year, year.offset_of(utc(2026, 1, 1)), 0, 300, 600);
    EXPECT_EQ(ticks.ticks.front().text, "Jan");
    EXPECT_EQ(ticks.ticks.back().text, "Nov");
    EXPECT_EQ(ticks.ticks.size(), 11u);
}

TEST(HistoryMapAxisTicks, NoMoreThanTwoThousandCandidatesAreVisited) {
    // Ten years of view at Month: the 2000 days from 1 January 2020 end on Sunday 22 June 2025,
    // so the last tick is Monday 16 June.
    const TimeScale month = TimeScale::Month;
    const double origin = month.offset_of(utc(2020, 1, 1));
    const AxisTicks ticks = axis_ticks(month, origin, 0, 300, 146'000);
    ASSERT_FALSE(ticks.ticks.empty());
    EXPECT_EQ(ticks.ticks.back().text, "16");
    EXPECT_FLOAT_EQ(ticks.ticks.back().x,
                    static_cast<float>(month.offset_of(utc(2025, 6, 16)) - origin) - 300);
}

TEST(HistoryMapAxisTicks, ThePeriodLabelIsPinnedWhileItsTickIsOutOfSight) {
    const TimeScale month = TimeScale::Month;
    const double february = month.offset_of(utc(2026, 2, 1));
    const struct {
        float scroll;
        std::optional<std::string> pinned;
    } cases[] = {
        // 1 February's tick stands at −scroll; it counts as in view down to −6.
        {0, std::nullopt},
        {6, std::nullopt},
        {7, "FEB 2026"},
        // 1 March at 1120 − scroll: the label (84 px) must end before it.
        {1036, "FEB 2026"},
        {1037, std::nullopt},
    };
    for (const auto& c : cases) {
        const AxisTicks ticks = axis_ticks(month, february, 0, c.scroll, 800);
        EXPECT_EQ(ticks.pinned_label, c.pinned) << c.scroll;
        for (const AxisTick& tick : ticks.ticks)
            if (c.pinned && tick.x < 84) {
                EXPECT_EQ(tick.label, std::nullopt) << tick.text;
            }
    }
    // The tick under the pinned label keeps its text and stays major.
    const AxisTicks pinned = axis_ticks(month, february, 0, 7, 800);
    const AxisTick* first = tick_with(pinned, "1");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->major);
    EXPECT_EQ(first->label, std::nullopt);
}

TEST(HistoryMapAxisTicks, PinnedLabelsAreAsWideAsTheirCharacters) {
    EXPECT_FLOAT_EQ(pinned_label_width("JAN 2026"), 84);
    EXPECT_FLOAT_EQ(pinned_label_width("\u00c9T\u00c9"), 3 * 7.5f + 24);
    EXPECT_FLOAT_EQ(pinned_label_width(""), 24);
}

}  // namespace
}  // namespace penloft::shared::history_map
