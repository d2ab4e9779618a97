/*
 * Decides whether this run counts, and if so builds the Counting in steps that depend on each
 * other. The stored tally is loaded first, then wiped if the settings forbid telemetry, then moved
 * into the global; only after that is the launch counted and the sending task started. A tally
 * file that cannot be read or parsed is not fatal: the run starts with an empty tally.
 */
#include "penloft/app/telemetry/startup.h"

#include <cstdio>

#include <fmt/format.h>

#include "penloft/app/telemetry/sending.h"
#include "penloft/app/updates/server.h"
#include "penloft/app/updates/small_files.h"

namespace penloft::app::telemetry {

void start_telemetry(ui::App& app, TelemetryLaunch launch) {
    if (launch.scripted) {
        fmt::print(stdout, "telemetry: none, a scripted run counts nothing\n");
        std::fflush(stdout);
        return;
    }
    if (!launch.installed_exe) {
        fmt::print(stderr, "telemetry: not running from an installed app, so not counting\n");
        return;
    }
    if (!launch.today) launch.today = utc_today;
    if (!launch.minute_clock) launch.minute_clock = utc_minutes;
    if (!launch.wall_clock) launch.wall_clock = [] { return std::chrono::system_clock::now(); };

    Tally tally;
    if (launch.data_folder) tally.data_file = *launch.data_folder / "telemetry.json";
    tally.today = launch.today;
    if (tally.data_file) {
        if (auto text = updates::read_small_file(*tally.data_file)) {
            if (auto file = read_tally(*text)) {
                // With today at 20 December the cutoff is the 13th, which is itself kept; older
                // days are dropped unsent.
                const Date cutoff{std::chrono::sys_days(tally.today()) - std::chrono::days(7)};
                tally.days = recent_days(file->days, cutoff);
                tally.cohorts = std::move(file->cohorts);
            }
        }
    }
    // Called without a check, so the caller must supply launch.settings; observe_settings may be
    // left empty.
    const TelemetrySettings settings = launch.settings(app);
    // Wipes what an earlier run left when telemetry is now off; with nothing to wipe, this step
    // writes no file.
    if (!settings.allows_telemetry() && (!tally.days.empty() || !tally.cohorts.empty())) tally.clear();

    Counting counting;
    counting.tally = std::move(tally);
    counting.minute_clock = launch.minute_clock;
    counting.wall_clock = launch.wall_clock;
    counting.enabled = settings.allows_telemetry();
    counting.settings = launch.settings;
    if (launch.observe_settings) counting.settings_subscription = launch.observe_settings(app, apply_setting);
    app.set_global(std::move(counting));

    count_event(app, TelemetryEvent::AppLaunched);

    app.update_global<Counting>([&](Counting& global, ui::App& inner) {
        std::optional<std::filesystem::path> usage_log;
        if (launch.data_folder) usage_log = *launch.data_folder / "telemetry.log";
        // Must be set before the task runs: finding no sending state, the task would skip its
        // first pass and sleep until the next 00:01 UTC.
        global.sending = SendingState{updates::update_server(), std::move(usage_log), false};
        global.sending_task = inner.spawn([](ui::AsyncApp cx) { return sending_task(std::move(cx)); });
    });
}

}  // namespace penloft::app::telemetry
