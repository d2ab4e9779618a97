// Telemetry's start-up step, which the launch calls once: it decides whether this run counts
// at all and, when it does, loads the tally, installs the Counting global, counts the launch
// and starts the sending task. Main thread only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "penloft/app/telemetry/counting.h"
#include "ui/core/app.h"

namespace penloft::app::telemetry {

struct TelemetryLaunch {
    // --drive or --shots.
    bool scripted = false;
    // The running program's path when it runs from its installed location.
    std::optional<std::filesystem::path> installed_exe;
    // The data folder; none when it cannot be found.
    std::optional<std::filesystem::path> data_folder;
    // The settings in force.
    std::function<TelemetrySettings(ui::App&)> settings;
    // Registers `apply` as an observer of the settings global and answers the subscription.
    std::function<ui::Subscription(ui::App&, std::function<void(ui::App&)> apply)> observe_settings;
    // Clocks; the system's when left empty.
    std::function<Date()> today;
    std::function<int64_t()> minute_clock;
    std::function<std::chrono::system_clock::time_point()> wall_clock;
};

// Prints "telemetry: none, a scripted run counts nothing" on standard output in a scripted
// run, or "telemetry: not running from an installed app, so not counting" on standard error
// outside the installed location, and then installs nothing.
void start_telemetry(ui::App& app, TelemetryLaunch launch);

}  // namespace penloft::app::telemetry
