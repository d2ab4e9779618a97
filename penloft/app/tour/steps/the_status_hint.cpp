/*
 * Sends a fixed series of key chords to the window and prints, after each, the hint the window
 * then shows. `press_then_hint` is the unit of the series: press, settle, print. The chords build
 * on one another, one closing what an earlier one opened, so none can be moved or dropped on its
 * own.
 */
#include "penloft/app/tour/steps/the_status_hint.h"

#include <optional>
#include <string>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_status_hint {

void print_hint(const ui::Entity<app::shell::Shell>& shell, ui::WindowId window,
                std::string_view label, const ui::AsyncApp& app) {
    std::optional<std::string> hint;
    if (app.is_alive()) {
        // `update_window` yields nothing when the window has gone, and `status_hint` may itself be
        // empty; value_or folds the two cases into one empty hint.
        hint = app.update_window(
                      window,
                      [&](ui::Window& w, ui::App& cx) { return shell.read(cx).status_hint(w, cx); })
                   .value_or(std::nullopt);
    }
    report::line("hint", "{:<7} {}", label, report::quoted_option(hint));
}

namespace {

// A chord, a settle, and the hint line; the run outlives the await.
ui::Task<void> press_then_hint(const Run& the_run, std::string_view chord, std::string_view label) {
    input::press(the_run.window, the_run.app, chord);
    co_await pacing::settle(the_run.pace, the_run.window, the_run.app);
    print_hint(the_run.shell, the_run.window, label, the_run.app);
}

}  // namespace

// The labels are fixed words for what a chord should have brought up. Nothing compares them with
// the hint, so a chord that did nothing still prints its line.
ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    print_hint(r.shell, r.window, "fork", r.app);
    co_await pacing::shot("the fork's keys in the status bar", r.shots, r.app);
    co_await press_then_hint(r, "secondary-\\", "stack");
    co_await press_then_hint(r, "secondary-\\", "closed");
    co_await press_then_hint(r, "secondary-|", "compare");
    co_await press_then_hint(r, "secondary-|", "closed");
    co_await press_then_hint(r, "secondary-1", "outline");
    co_await press_then_hint(r, "escape", "back");
    co_await press_then_hint(r, "secondary-3", "history");
    // Each step back gets its own settle, so the second press meets the state the first one left.
    for (int times = 0; times < 2; ++times) {
        input::press(r.window, r.app, "left");
        co_await pacing::settle(r.pace, r.window, r.app);
    }
    // Read after the second step back has settled.
    const bool reading = r.app.is_alive() && r.shell.read(r.app.app()).reading() != nullptr;
    report::line("hint", "reading shown: {}", reading);
    print_hint(r.shell, r.window, "reading", r.app);
    co_await press_then_hint(r, "secondary-2", "back");
    co_await press_then_hint(r, "secondary-f", "find");
    co_await press_then_hint(r, "escape", "back");
}

}  // namespace penloft::app::tour::the_status_hint
