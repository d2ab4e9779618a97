/*
 * Converts second counts to UTC dates and back, using floor division so that moments before 1970
 * land on the right day. civil_time is the base: the day and month functions take their date from
 * it, and with it the clamping to the calendar's span, then return to seconds through moment_of.
 * hour_start and add_seconds work on the raw count instead and guard against integer overflow.
 */
#include "penloft/shared/history_map/calendar.h"

#include <limits>

namespace penloft::shared::history_map {

namespace {

using namespace std::chrono;

constexpr int64_t kSecondsPerDay = 86'400;

constexpr int64_t kFirstDay = sys_days(year{kFirstYear} / January / 1).time_since_epoch().count();
constexpr int64_t kLastDay = sys_days(year{kLastYear} / December / 31).time_since_epoch().count();

// For a positive divisor; written without multiplying back, which could overflow at the ends.
int64_t floor_div(int64_t a, int64_t b) {
    // Division truncates toward zero, so a negative rest means the quotient is one too high: −1 /
    // 86,400 gives 0 with rest −1, corrected to day −1, while floor_mod gives second 86,399.
    const int64_t quotient = a / b;
    return a % b < 0 ? quotient - 1 : quotient;
}

int64_t floor_mod(int64_t a, int64_t b) {
    const int64_t rest = a % b;
    return rest < 0 ? rest + b : rest;
}

}  // namespace

CivilTime civil_time(Moment moment) {
    int64_t day = floor_div(moment.seconds, kSecondsPerDay);
    int64_t second_of_day = floor_mod(moment.seconds, kSecondsPerDay);
    uint32_t nanos = moment.nanos;
    if (day < kFirstDay) {
        day = kFirstDay;
        second_of_day = 0;
        nanos = 0;
    } else if (day > kLastDay) {
        day = kLastDay;
        second_of_day = kSecondsPerDay - 1;
        nanos = 999'999'999;
    }
    return CivilTime{year_month_day(sys_days(days(day))), second_of_day, nanos};
}

Moment moment_of(sys_days date) {
    return Moment{date.time_since_epoch().count() * kSecondsPerDay, 0};
}

sys_days day_of(Moment moment) {
    return sys_days(civil_time(moment).date);
}

Moment hour_start(Moment moment) {
    const int64_t into_hour = floor_mod(moment.seconds, 3600);
    int64_t start = 0;
    if (__builtin_sub_overflow(moment.seconds, into_hour, &start)) return moment;
    return Moment{start, 0};
}

Moment month_start(Moment moment) {
    const int64_t day = floor_div(moment.seconds, kSecondsPerDay);
    // Tested on the raw day, because civil_time would clamp and turn an outside moment into a
    // month at the calendar's edge.
    if (day < kFirstDay || day > kLastDay) return moment;
    const year_month_day date = civil_time(moment).date;
    return moment_of(sys_days(date.year() / date.month() / 1));
}

Moment day_start(Moment moment) {
    return moment_of(day_of(moment));
}

Moment add_seconds(Moment moment, int64_t seconds) {
    int64_t sum = 0;
    if (__builtin_add_overflow(moment.seconds, seconds, &sum))
        sum =
            seconds < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return Moment{sum, moment.nanos};
}

Moment next_month_start(Moment moment) {
    // The clamped date makes this stop advancing at the calendar's end: December 32767 gives 1
    // January 32768, and that moment gives itself again.
    const year_month_day date = civil_time(moment).date;
    const auto length = (date.year() / date.month() / last).day();
    return moment_of(sys_days(date.year() / date.month() / 1) +
                     days(static_cast<unsigned>(length)));
}

Moment next_day(Moment moment) {
    return add_seconds(moment, kSecondsPerDay);
}

}  // namespace penloft::shared::history_map
