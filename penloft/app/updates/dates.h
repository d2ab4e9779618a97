// Calendar dates as the update state and the tally write them, "%Y-%m-%d" (four-digit year,
// two-digit month and day), and today's date in UTC or in the local time zone. Any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::app::updates {

using Date = std::chrono::year_month_day;

std::string format_date(Date date);
// Exactly the form above, naming a real date (no thirtieth of February); nothing otherwise.
std::optional<Date> parse_date(std::string_view text);
Date utc_date(std::chrono::system_clock::time_point at);
Date local_today();

}  // namespace penloft::app::updates
