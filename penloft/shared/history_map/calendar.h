// The UTC calendar of the history map: a moment split into its civil date and time of day, and
// the truncations and steps the time axis is built from. Pure; any thread.
//
// The calendar spans the years −32767 to 32767; a moment outside them (only a damaged file
// holds one) is read as the nearest end of that span, so nothing here fails or overflows.
#pragma once

#include <chrono>
#include <cstdint>

#include "penloft/core/model/utc_time.h"

namespace penloft::shared::history_map {

using Moment = core::UtcTime;

inline constexpr int kFirstYear = -32767;
inline constexpr int kLastYear = 32767;

struct CivilTime {
    std::chrono::year_month_day date;
    // 0 to 86,399.
    int64_t second_of_day = 0;
    uint32_t nanos = 0;
};

CivilTime civil_time(Moment moment);
// The moment at 00:00:00 of `date`, which must lie within the calendar's years.
Moment moment_of(std::chrono::sys_days date);
std::chrono::sys_days day_of(Moment moment);

// Minutes, seconds and nanoseconds set to 0. Both truncations give the moment unchanged when
// the truncated one cannot be formed: before the representable moments, or outside the calendar.
Moment hour_start(Moment moment);
// The first day of the moment's month at 00:00:00.
Moment month_start(Moment moment);
// The date at 00:00:00.
Moment day_start(Moment moment);
// Carries into the next day; saturates at the ends of the representable moments.
Moment add_seconds(Moment moment, int64_t seconds);
// 00:00:00 on the first day of the month after the moment's.
Moment next_month_start(Moment moment);
// The same time of day on the next calendar day.
Moment next_day(Moment moment);

}  // namespace penloft::shared::history_map
