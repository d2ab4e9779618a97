/*
 * Writes and strictly reads dates as year-month-day text, and finds the current date from a UTC
 * time point or from the system's local time.
 */
#include "penloft/app/updates/dates.h"

#include <ctime>

#include <fmt/format.h>

namespace penloft::app::updates {

std::string format_date(Date date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::optional<Date> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int fields[3] = {0, 0, 0};
    const size_t starts[] = {0, 5, 8};
    const size_t lengths[] = {4, 2, 2};
    for (size_t f = 0; f < 3; ++f) {
        // Each field is built digit by digit, and signs and spaces are refused. "2024-02-30" gives
        // 2024, 2 and 30, which passes this loop and is then refused by ok().
        for (size_t i = starts[f]; i < starts[f] + lengths[f]; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            fields[f] = fields[f] * 10 + (text[i] - '0');
        }
    }
    const Date date{std::chrono::year(fields[0]), std::chrono::month(static_cast<unsigned>(fields[1])),
                    std::chrono::day(static_cast<unsigned>(fields[2]))};
    if (!date.ok()) return std::nullopt;
    return date;
}

Date utc_date(std::chrono::system_clock::time_point at) {
    // Floor rounds towards the past even before 1970: one second before the epoch gives
    // 1969-12-31, where truncation would give 1970-01-01.
    return Date(std::chrono::floor<std::chrono::days>(at));
}

Date local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0, so tm_year 124 with tm_mon 1 means
    // February 2024.
    return Date{std::chrono::year(local.tm_year + 1900),
                std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

}  // namespace penloft::app::updates
