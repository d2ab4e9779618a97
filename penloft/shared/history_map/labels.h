// The texts of the history map's time axis and the time labels shown beside steps and
// checkpoints. UTC throughout, English abbreviations whatever the locale. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "penloft/shared/history_map/calendar.h"
#include "penloft/shared/history_map/time_scale.h"

namespace penloft::shared::history_map {

// "Mon" to "Sun", "Jan" to "Dec".
std::string_view weekday_abbreviation(std::chrono::weekday day);
std::string_view month_abbreviation(std::chrono::month month);

// "MON 5 JAN".
std::string day_label(Moment moment);
// "MON 5 JAN 09:00": the day label and the hour the moment lies in.
std::string hour_label(Moment moment);
// "JAN 2026"; a year before 1 has its minus sign.
std::string month_label(Moment moment);
// The year in decimal: "2026", "-3".
std::string year_text(Moment moment);
// "09:05": hour and minute of the day.
std::string clock_text(Moment moment);
// "Mon 5 Jan": weekday, day of the month and month.
std::string short_date_text(Moment moment);

// "14:05" today, "yesterday 23:50", or "Mon 5 Jan 14:05" for any other UTC day, later ones
// included.
std::string time_label(Moment moment, Moment now);

struct TimeCaption {
    std::string first_line;
    std::optional<std::string> second_line;
    bool operator==(const TimeCaption&) const = default;
};

// The marker's caption: the checkpoint's name over "Mon 5 Jan, 14:05" when the map has a time
// axis, the name alone without one, the time alone when there is no name; none with neither.
std::optional<TimeCaption> full_time_label(std::optional<std::string_view> name, Moment moment,
                                           std::optional<TimeScale> scale);

}  // namespace penloft::shared::history_map
