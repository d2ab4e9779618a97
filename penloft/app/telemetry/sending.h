// Sending the reports of finished days: a long-lived task wakes at start and then at 00:01 UTC
// each day and starts a sending pass, which posts the finished days one at a time, oldest
// first, and stops at the first that was not delivered. The posts run as background jobs; the
// rest on the main thread, reaching the Counting only through Counting::global.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/core/app.h"

namespace penloft::app::telemetry {

enum class ReportOutcome : uint8_t {
    // 204: logged and removed from the tally.
    Sent,
    // 400: removed, not logged, a line on standard error.
    Refused,
    // Anything else: the day stays and the pass ends.
    Kept,
};

// Posts `body` to the server's "/api/telemetry/penloft" with a 30-second time-out. Writes the
// "telemetry: " line of a kept report through `log`. Blocking; runs in a background job.
ReportOutcome post_report(std::string_view server, std::string_view version, std::string_view body,
                          const std::function<void(std::string_view)>& log);

// From `now` to 00:01:00 UTC of the next UTC day.
std::chrono::nanoseconds until_next_wakeup(std::chrono::system_clock::time_point now);

// One sending pass; ends by clearing the busy flag.
ui::Task<void> send_reports(ui::AsyncApp cx);
// The sending task; it never ends on its own.
ui::Task<void> sending_task(ui::AsyncApp cx);

}  // namespace penloft::app::telemetry
