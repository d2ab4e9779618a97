// Counting: the application's usage tally, a global that exists only when the program runs from
// its installed location and not in a scripted run. Every counting site goes through
// count_event, which counts nothing while the "telemetry" setting is off. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "penloft/app/telemetry/events.h"
#include "penloft/app/telemetry/tally.h"
#include "ui/core/app.h"

namespace penloft::app::telemetry {

// What telemetry reads of the settings in force.
struct TelemetrySettings {
    // The "telemetry" key; left out counts as on.
    std::optional<bool> telemetry;
    // "system", "light" or "dark".
    std::string appearance = "system";
    // The family of the composer typeface in force.
    std::string composer_face;

    bool allows_telemetry() const { return telemetry.value_or(true); }
};

struct SendingState {
    std::string server;
    std::optional<std::filesystem::path> usage_log;
    // True while a sending pass runs.
    bool busy = false;
};

struct Counting {
    std::optional<int64_t> last_active_minute;
    Tally tally;
    std::optional<SendingState> sending;
    ui::Task<void> sending_task;
    // Whole minutes since the Unix epoch, UTC.
    std::function<int64_t()> minute_clock;
    // The wall clock the sending task plans its wake-ups by.
    std::function<std::chrono::system_clock::time_point()> wall_clock;
    ui::Subscription settings_subscription;
    // The "telemetry" setting as last applied.
    bool enabled = true;
    // The settings in force, read afresh at each use.
    std::function<TelemetrySettings(ui::App&)> settings;

    // The application's Counting, or null.
    static Counting* global(ui::App& app) { return app.try_global<Counting>(); }
};

int64_t utc_minutes();
Date utc_today();

// A counting site: counts `event` for today when there is a Counting and the setting allows it.
void count_event(ui::App& app, TelemetryEvent event);
// The document window's site for writing.active_minutes: at most one count per UTC minute.
void count_active_minute(ui::App& app);
// Whether telemetry is allowed: a Counting exists and the setting is on.
bool telemetry_allowed(ui::App& app);
// The settings observer: turning the setting off clears the tally once.
void apply_setting(ui::App& app);

}  // namespace penloft::app::telemetry
