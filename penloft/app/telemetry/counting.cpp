/*
 * Lets events into the usage tally only while a Counting global exists and the setting allows it.
 * The setting is read afresh at each event; `enabled` only remembers the value last applied, so
 * that apply_setting can tell a change from a repeated notice.
 */
#include "penloft/app/telemetry/counting.h"

namespace penloft::app::telemetry {

namespace {

// The Counting, when the settings in force allow counting.
Counting* allowed_counting(ui::App& app) {
    Counting* counting = Counting::global(app);
    if (!counting || !counting->settings(app).allows_telemetry()) return nullptr;
    return counting;
}

}  // namespace

int64_t utc_minutes() {
    return std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now()).time_since_epoch().count();
}

Date utc_today() {
    return updates::utc_date(std::chrono::system_clock::now());
}

void count_event(ui::App& app, TelemetryEvent event) {
    if (allowed_counting(app)) {
        app.update_global<Counting>([&](Counting& counting, ui::App&) { counting.tally.count(event); });
    }
}

void count_active_minute(ui::App& app) {
    if (!allowed_counting(app)) return;
    app.update_global<Counting>([](Counting& counting, ui::App&) {
        const int64_t minute = counting.minute_clock();
        // Calls at 12:00:05 and 12:00:50 fall in the same minute, so the second adds nothing.
        if (counting.last_active_minute == minute) return;
        counting.last_active_minute = minute;
        counting.tally.count(TelemetryEvent::WritingActiveMinutes);
    });
}

bool telemetry_allowed(ui::App& app) {
    return allowed_counting(app) != nullptr;
}

void apply_setting(ui::App& app) {
    Counting* counting = Counting::global(app);
    if (!counting) return;
    const bool on = counting->settings(app).allows_telemetry();
    // Without a change there is nothing to do, so a notice about some other setting leaves the
    // tally alone.
    if (on == counting->enabled) return;
    app.update_global<Counting>([&](Counting& global, ui::App&) {
        if (!on) {
            global.tally.clear();
            // Forgetting the minute along with the tally lets activity count again at once if the
            // setting is turned back on within that minute.
            global.last_active_minute.reset();
        }
        global.enabled = on;
    });
}

}  // namespace penloft::app::telemetry
