/*
 * Builds the label texts from UTC dates and seconds of the day, all read through civil_time, so a
 * moment outside the calendar is labelled as its nearest end. The mixed-case date and the clock
 * text are the building blocks: day_label upper-cases the first, hour_label extends that, and
 * time_label and full_time_label join both. Names come from fixed English tables, not the locale.
 */
#include "penloft/shared/history_map/labels.h"

#include <array>

namespace penloft::shared::history_map {

namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu",
                                                       "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The abbreviations are ASCII, so upper-casing byte by byte is exact.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Holds for 0 to 99 only; above that the first character would no longer be a digit.
std::string two_digits(int64_t value) {
    return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string_view weekday_abbreviation(weekday day) {
    // iso_encoding runs from 1 for Monday to 7 for Sunday, which is why the table starts at
    // Monday.
    return kWeekdays[day.iso_encoding() - 1];
}

std::string_view month_abbreviation(month month) {
    return kMonths[static_cast<unsigned>(month) - 1];
}

std::string short_date_text(Moment moment) {
    const year_month_day date = civil_time(moment).date;
    std::string text(weekday_abbreviation(weekday(sys_days(date))));
    text += ' ';
    text += std::to_string(static_cast<unsigned>(date.day()));
    text += ' ';
    text += month_abbreviation(date.month());
    return text;
}

std::string clock_text(Moment moment) {
    const int64_t second_of_day = civil_time(moment).second_of_day;
    // Seconds are cut off, not rounded: 32,759 gives 9 hours and 545 % 60 = 5 minutes, so "09:05".
    return two_digits(second_of_day / 3600) + ":" + two_digits(second_of_day / 60 % 60);
}

std::string day_label(Moment moment) {
    return upper(short_date_text(moment));
}

std::string hour_label(Moment moment) {
    return day_label(moment) + " " + two_digits(civil_time(moment).second_of_day / 3600) + ":00";
}

std::string year_text(Moment moment) {
    return std::to_string(static_cast<int>(civil_time(moment).date.year()));
}

std::string month_label(Moment moment) {
    return upper(std::string(month_abbreviation(civil_time(moment).date.month())) + " " +
                 year_text(moment));
}

std::string time_label(Moment moment, Moment now) {
    // Counts calendar days, not spans of 24 hours: 23:50 seen at 00:10 is already yesterday. A
    // moment on a later day gives a negative count and takes the full form.
    const int64_t days_back = (day_of(now) - day_of(moment)).count();
    if (days_back == 0) return clock_text(moment);
    if (days_back == 1) return "yesterday " + clock_text(moment);
    return short_date_text(moment) + " " + clock_text(moment);
}

std::optional<TimeCaption> full_time_label(std::optional<std::string_view> name, Moment moment,
                                           std::optional<TimeScale> scale) {
    const auto long_time = [&] { return short_date_text(moment) + ", " + clock_text(moment); };
    if (name) {
        TimeCaption caption{std::string(*name), std::nullopt};
        if (scale) caption.second_line = long_time();
        return caption;
    }
    if (scale) return TimeCaption{long_time(), std::nullopt};
    return std::nullopt;
}

}  // namespace penloft::shared::history_map
