// What the telemetry tests share: days by their calendar date, and a file read once the writer
// thread has written what it was handed.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "penloft/app/telemetry/tally.h"
#include "penloft/app/updates/small_files.h"
#include "tests/app/support/temp_folder.h"

namespace penloft::app::testing {

inline std::string written(const std::filesystem::path& path) {
    updates::flush_small_files();
    return read_file(path);
}

inline telemetry::Date date(int y, unsigned m, unsigned d) {
    return telemetry::Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

}  // namespace penloft::app::testing
