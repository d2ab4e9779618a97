// The document view's lines on standard error: "timing: " lines of its passes while
// PENLOFT_TIMING is set, and "canvas: " failure lines. A line that cannot be written is dropped:
// a closed or broken standard error never ends the editor. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace penloft::canvas {

// Whether PENLOFT_TIMING exists (any value); read once per process.
bool timing_enabled();

// "timing: <label padded to 7> <blocks> blocks  <ms with one decimal> ms".
std::string timing_line(std::string_view label, uint64_t blocks, double milliseconds);

// Writes the timing line for work that began at `start`, when timing is on.
void report_timing(std::string_view label, uint64_t blocks,
                   std::chrono::steady_clock::time_point start);

// "canvas: <operation> failed: <error>".
void report_failure(std::string_view operation, std::string_view error);

// Writes `line` to standard error in one piece, or not at all when it cannot.
void write_diagnostic(std::string_view line);

}  // namespace penloft::canvas
