// The start-up stopwatch: milestones of a scripted run as "startup: <label> at <ms> ms (wall
// <ms since 1970>)" lines on standard output, so that start-up time can be read from a run.
// Plain value; main thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace penloft::app::startup {

struct Stopwatch {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Only a scripted run prints milestones.
    bool enabled = false;
};

// The line without its line end; elapsed with one decimal, negative times as zero.
std::string milestone_line(std::string_view label, std::chrono::steady_clock::duration elapsed,
                           std::chrono::system_clock::time_point wall);

// Prints the milestone when the stopwatch is enabled, and flushes it, so that a reader sees it
// when it happens.
void milestone(const Stopwatch& stopwatch, std::string_view label);

}  // namespace penloft::app::startup
