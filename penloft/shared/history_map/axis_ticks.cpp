/*
 * Lays out the ticks of a time axis and, when the period at the left edge began out of view, a
 * label pinned there. The visible span, widened on both sides, is turned into moments; ticks are
 * stepped from a boundary at or before the left one, and each is placed back on the screen. The
 * period at the true left edge is then looked up to decide on the pinned label. The scale sets the
 * step, the wording and which ticks are major.
 */
#include "penloft/shared/history_map/axis_ticks.h"

#include "penloft/shared/history_map/labels.h"

namespace penloft::shared::history_map {

namespace {

using namespace std::chrono;

// Ticks are laid this far past both edges, so that scrolling shows them already placed.
constexpr float kOverscan = 300;
// Bounds the walk in axis_ticks even where a step does not move forward.
constexpr int kMaxCandidates = 2000;
// The period's start counts as in view this far left of the edge.
constexpr float kStartSlack = 6;

Moment first_tick(TimeScale scale, Moment left) {
    switch (scale.value()) {
        case TimeScale::Hour: {
            const Moment hour = hour_start(left);
            if (hour == left) return left;
            // Integer division rounds down to a five-minute mark within the hour: 1,000 seconds
            // past it becomes 900.
            return Moment{hour.seconds + (left.seconds - hour.seconds) / 300 * 300, 0};
        }
        case TimeScale::Day:
            return hour_start(left);
        case TimeScale::Week:
        case TimeScale::Month:
            return day_start(left);
        case TimeScale::Year:
            return month_start(left);
    }
    return left;
}

Moment next_tick(TimeScale scale, Moment tick) {
    switch (scale.value()) {
        case TimeScale::Hour:
            return add_seconds(tick, 300);
        case TimeScale::Day:
            return add_seconds(tick, 3600);
        case TimeScale::Week:
        case TimeScale::Month:
            return next_day(tick);
        case TimeScale::Year:
            // Months differ in length, so no fixed number of seconds could serve as the step.
            return next_month_start(tick);
    }
    return tick;
}

std::optional<AxisTick> tick_at(TimeScale scale, Moment moment, float x) {
    const CivilTime civil = civil_time(moment);
    const unsigned day = static_cast<unsigned>(civil.date.day());
    switch (scale.value()) {
        case TimeScale::Hour: {
            // The whole first minute counts as the hour's start, so a tick need not fall on its
            // exact second: 30 seconds past is major, 300 is not.
            const bool major = civil.second_of_day % 3600 < 60;
            return AxisTick{clock_text(moment),
                            major ? std::optional(hour_label(moment)) : std::nullopt, x, major};
        }
        case TimeScale::Day: {
            const bool major = civil.second_of_day < 3600;
            return AxisTick{clock_text(hour_start(moment)),
                            major ? std::optional(day_label(moment)) : std::nullopt, x, major};
        }
        case TimeScale::Week: {
            const bool major = day == 1;
            return AxisTick{std::string(weekday_abbreviation(weekday(sys_days(civil.date)))) + " " +
                                std::to_string(day),
                            major ? std::optional(month_label(moment)) : std::nullopt, x, major};
        }
        case TimeScale::Month: {
            const bool major = day == 1;
            // The walk visits every day on this scale, but only Mondays and the first of the month
            // get a tick. A first that is a Monday gets one tick, a major one.
            if (!major && weekday(sys_days(civil.date)) != Monday) return std::nullopt;
            return AxisTick{std::to_string(day),
                            major ? std::optional(month_label(moment)) : std::nullopt, x, major};
        }
        case TimeScale::Year: {
            const bool major = civil.date.month() == January;
            return AxisTick{std::string(month_abbreviation(civil.date.month())),
                            major ? std::optional(year_text(moment)) : std::nullopt, x, major};
        }
    }
    return std::nullopt;
}

// A labelled stretch of the axis; `end` is where the next one starts.
struct Period {
    std::string text;
    Moment start;
    Moment end;
};

// Periods match the labels of major ticks, so the week scale, like the month scale, answers with
// the whole month.
Period period_of(TimeScale scale, Moment moment) {
    switch (scale.value()) {
        case TimeScale::Hour: {
            const Moment start = hour_start(moment);
            return Period{hour_label(moment), start, add_seconds(start, 3600)};
        }
        case TimeScale::Day: {
            const Moment start = day_start(moment);
            return Period{day_label(moment), start, next_day(start)};
        }
        case TimeScale::Week:
        case TimeScale::Month: {
            const Moment start = month_start(moment);
            return Period{month_label(moment), start, next_month_start(start)};
        }
        case TimeScale::Year:
            break;
    }
    // Counted in days, so that the calendar's last year still has an end.
    const year this_year = civil_time(moment).date.year();
    const sys_days start = sys_days(this_year / January / 1);
    return Period{year_text(moment), moment_of(start),
                  moment_of(start + days(this_year.is_leap() ? 366 : 365))};
}

}  // namespace

// Estimates the width from the number of characters, skipping UTF-8 continuation bytes. "March
// 2024" has 10, which gives 75 + 24 = 99.
float pinned_label_width(std::string_view text) {
    size_t characters = 0;
    for (const char byte : text)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++characters;
    return static_cast<float>(characters) * 7.5f + 24;
}

AxisTicks axis_ticks(TimeScale scale, double origin_offset, float left_margin, float scroll,
                     float width) {
    const auto screen_x = [&](Moment moment) {
        // The origin is subtracted in double before narrowing to float, as a large offset would
        // lose its fine digits in a float.
        return static_cast<float>(scale.offset_of(moment) - origin_offset) + left_margin - scroll;
    };
    const float left_edge = scroll - left_margin;
    // This undoes screen_x for a position kOverscan left of the edge; the right bound does the
    // same beyond `width`.
    const Moment left = scale.time_at(
        static_cast<double>(static_cast<float>(left_edge - kOverscan)) + origin_offset);
    const Moment right = scale.time_at(
        static_cast<double>(static_cast<float>(width + left_edge + kOverscan)) + origin_offset);

    AxisTicks result;
    Moment tick = first_tick(scale, left);
    for (int candidates = 0; candidates < kMaxCandidates && tick <= right; ++candidates) {
        // Days without a tick are skipped here but still count as candidates.
        if (auto made = tick_at(scale, tick, screen_x(tick)))
            result.ticks.push_back(std::move(*made));
        tick = next_tick(scale, tick);
    }

    const Period period =
        period_of(scale, scale.time_at(static_cast<double>(left_edge) + origin_offset));
    // A period starting in view shows its label on its own tick. A start at -4 still counts as in
    // view, while one at -10 calls for the pinned label.
    if (screen_x(period.start) + kStartSlack >= 0) return result;
    const float label_width = pinned_label_width(period.text);
    // The next period's label begins at this one's end, so a label 99 wide is left out when the
    // period ends at 80.
    if (label_width > screen_x(period.end)) return result;
    result.pinned_label = period.text;
    // Labels that would lie under the pinned one are cleared, including those left of the edge;
    // the ticks and their texts stay.
    for (AxisTick& made : result.ticks)
        if (made.x < label_width) made.label.reset();
    return result;
}

}  // namespace penloft::shared::history_map
