/*
 * Formats and prints start-up milestones, pairing an interval from the steady clock, which a
 * change of the system time cannot distort, with the wall time of the same moment.
 */
#include "penloft/app/startup/stopwatch.h"

#include <cstdio>

#include <fmt/format.h>

namespace penloft::app::startup {

std::string milestone_line(std::string_view label, std::chrono::steady_clock::duration elapsed,
                           std::chrono::system_clock::time_point wall) {
    // Fractions of a millisecond are kept until formatting: 12,340 microseconds become 12.34 and
    // print as "12.3".
    const double ms =
        std::max(0.0, std::chrono::duration<double, std::milli>(elapsed).count());
    // Whole milliseconds; a wall clock set before 1970 counts negative and prints as 0.
    const auto since_1970 =
        std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
    return fmt::format("startup: {} at {:.1f} ms (wall {})", label, ms,
                       std::max<int64_t>(0, since_1970));
}

void milestone(const Stopwatch& stopwatch, std::string_view label) {
    if (!stopwatch.enabled) return;
    const std::string line = milestone_line(label, std::chrono::steady_clock::now() - stopwatch.started,
                                            std::chrono::system_clock::now());
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace penloft::app::startup
