// The usage log, "telemetry.log": one line per report that the service accepted, its exact
// body, kept for 90 days. Any thread; the sending pass calls it on the main thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "penloft/app/updates/dates.h"

namespace penloft::app::telemetry {

// The log's text with lines of days before `today` minus 90 dropped, blank lines dropped, CR LF
// made LF, and `body` appended. A line that is not a report with a readable "day" is kept.
std::string appended_log(std::string_view old_text, updates::Date today, std::string_view body);

// Rewrites the log with appended_log (temporary sibling and rename); failures are silent.
void append_usage_log(const std::filesystem::path& log, updates::Date today, std::string_view body);

}  // namespace penloft::app::telemetry
