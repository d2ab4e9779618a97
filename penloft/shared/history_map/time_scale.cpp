/*
 * Converts between moments and pixel offsets along the time axis, with offset 0 at the start of
 * 1970 and earlier moments negative. The hour to month scales are linear and share one rate in
 * both directions. The year scale gives every calendar month the same width, so a pixel's duration
 * depends on the month, and it has its own pair of functions.
 */
#include "penloft/shared/history_map/time_scale.h"

#include <cmath>
#include <limits>

namespace penloft::shared::history_map {

namespace {

using namespace std::chrono;

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr double kPixelsPerMonth = 120.0;

// Pixels per second of the linear scales.
double rate(TimeScale::Value scale) {
    switch (scale) {
        case TimeScale::Hour:
            return 0.32;
        case TimeScale::Day:
            // 96 px an hour; the next two scales are 168 and 40 px a day.
            return 96.0 / 3600.0;
        case TimeScale::Week:
            return 168.0 / 86400.0;
        case TimeScale::Month:
            return 40.0 / 86400.0;
        case TimeScale::Year:
            break;
    }
    // Year has no single rate; both callers branch off before asking, which also keeps `time_at`
    // from dividing by 0.
    return 0;
}

// Casting a double past the integer's range is undefined, so both ends are checked first.
template <class Int>
Int saturate(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    // The largest int64 rounds up to 2^63 as a double, so `>=` is needed to keep that value out of
    // the cast.
    if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

Moment after_epoch(int64_t nanos) {
    int64_t seconds = nanos / kNanosPerSecond;
    int64_t rest = nanos % kNanosPerSecond;
    // Division truncates towards zero, but the nanoseconds are unsigned and must not be negative:
    // -1 ns becomes second -1 with 999,999,999 ns.
    if (rest < 0) {
        seconds -= 1;
        rest += kNanosPerSecond;
    }
    return Moment{seconds, static_cast<uint32_t>(rest)};
}

Moment year_time_at(double offset) {
    const double months_float = std::floor(offset / kPixelsPerMonth);
    const int64_t months = saturate<int32_t>(months_float);
    // Rounds down for months before 1970 too: month -1 gives (-1 - 11) / 12 = -1, so 1969, and
    // month number 12.
    const int64_t year_number = 1970 + (months >= 0 ? months / 12 : (months - 11) / 12);
    const int64_t month_number = months - (year_number - 1970) * 12 + 1;
    year_month_day first = year{1970} / January / 1;
    // Outside these years `first` stays at January 1970, so no out-of-range year reaches the
    // calendar types.
    if (year_number >= kFirstYear && year_number <= kLastYear)
        first =
            year{static_cast<int>(year_number)} / month{static_cast<unsigned>(month_number)} / 1;
    const int64_t length_days = static_cast<unsigned>((first.year() / first.month() / last).day());
    const double fraction = offset / kPixelsPerMonth - months_float;
    // Offset 180 is 1.5 months: half of February 1970's 28 days, so 14 days in, the start of 15
    // February.
    const int64_t into =
        saturate<int64_t>(fraction * static_cast<double>(length_days * 86'400 * kNanosPerSecond));
    const Moment start = moment_of(sys_days(first));
    const Moment inside = after_epoch(into);
    return Moment{start.seconds + inside.seconds, inside.nanos};
}

double year_offset_of(Moment moment) {
    const CivilTime civil = civil_time(moment);
    const int64_t month_index =
        (static_cast<int64_t>(static_cast<int>(civil.date.year())) - 1970) * 12 +
        static_cast<unsigned>(civil.date.month()) - 1;
    const sys_days first = sys_days(civil.date.year() / civil.date.month() / 1);
    const int64_t length_days =
        static_cast<unsigned>((civil.date.year() / civil.date.month() / last).day());
    // Works in whole seconds. The start of 15 February 1970 is month 1 plus 14/28, which gives 180
    // px again.
    const int64_t seconds_in =
        (sys_days(civil.date) - first).count() * 86'400 + civil.second_of_day;
    const double fraction =
        static_cast<double>(seconds_in) / static_cast<double>(length_days * 86'400);
    return (static_cast<double>(month_index) + fraction) * kPixelsPerMonth;
}

}  // namespace

std::optional<TimeScale> TimeScale::parse(std::string_view text) {
    // The text must match a name exactly, capital included.
    for (const TimeScale scale : kTimeScales)
        if (scale.name() == text) return scale;
    return std::nullopt;
}

std::string_view TimeScale::name() const {
    switch (value_) {
        case Hour:
            return "Hour";
        case Day:
            return "Day";
        case Week:
            return "Week";
        case Month:
            return "Month";
        case Year:
            return "Year";
    }
    return "";
}

Moment TimeScale::time_at(double offset) const {
    if (value_ == Year) return year_time_at(offset);
    // The nanoseconds must fit in an int64, so offsets beyond about 292 years either side of 1970
    // stop at that limit.
    return after_epoch(saturate<int64_t>(offset / rate(value_) * 1e9));
}

double TimeScale::offset_of(Moment moment) const {
    if (value_ == Year) return year_offset_of(moment);
    // The integer division drops everything below a millisecond: 1,999,999 ns counts as 0.001 s.
    const double seconds = static_cast<double>(moment.seconds) +
                           static_cast<double>(moment.nanos / 1'000'000) / 1000.0;
    return seconds * rate(value_);
}

}  // namespace penloft::shared::history_map
