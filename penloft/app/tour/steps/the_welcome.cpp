/*
 * Drives the welcome sheet through opening, tab and escape, and prints after each where the
 * keyboard focus is. Between an input and its probe stand a settle and a forced draw, so that
 * focus and sheet are read from a window that has caught up. `probe` also sets the settings in
 * force beside the raw text of the settings file, which lets the two be compared in one printed
 * line.
 */
#include "penloft/app/tour/steps/the_welcome.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "penloft/app/settings/store.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/startup/welcome.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"
#include "ui/kit/dialog.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_welcome {
namespace {

// An unknown settings path and a file that cannot be opened read alike; an empty file gives an
// empty string instead. Newlines become spaces so that the probe's report stays on one line.
std::string settings_text_on_one_line(ui::App& app) {
    const auto file = settings::settings_file(app);
    if (!file) return "(no file)";
    std::ifstream in(*file, std::ios::binary);
    if (!in) return "(no file)";
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

void probe(ui::WindowId window, const ui::Entity<app::shell::Shell>& shell,
           const ui::AsyncApp& app) {
    if (!app.is_alive()) return;
    (void)app.update_window(window, [&](ui::Window& w, ui::App& cx) {
        const bool caret =
            shell.read(cx).document_view().read(cx).focus_handle().is_focused(w.focus());
        // A setting left unset counts as true, so "welcome true" can stand beside a file that does
        // not name it.
        const settings::Settings in_force = settings::current(cx);
        report::line(
            "welcome",
            " the caret has the keyboard {} · welcome {} · telemetry {} · the file holds {}", caret,
            in_force.show_welcome.value_or(true), in_force.telemetry.value_or(true),
            settings_text_on_one_line(cx));
    });
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [&](ui::Window&, ui::App& cx) {
            // The sheet is put off to the next frame, hence the settle and the draw before
            // anything is probed.
            startup::welcome::open_on_next_frame(r.window, cx);
        });
    }
    co_await pacing::settle(r.pace, r.window, r.app);
    pacing::draw_now(r.window, r.app);
    if (r.app.is_alive()) {
        (void)r.app.update_window(
            r.window, [](ui::Window& w, ui::App& cx) { startup::welcome::probe(w, cx); });
    }
    // This is the step's own probe; the call just above goes to the one in startup::welcome.
    probe(r.window, r.shell, r.app);
    co_await pacing::shot("welcome: open over the penloft", r.shots, r.app);
    input::press(r.window, r.app, "tab");
    co_await pacing::settle(r.pace, r.window, r.app);
    pacing::draw_now(r.window, r.app);
    probe(r.window, r.shell, r.app);
    input::press(r.window, r.app, "escape");
    co_await pacing::settle(r.pace, r.window, r.app);
    co_await pacing::settle(r.pace, r.window, r.app);
    pacing::draw_now(r.window, r.app);
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [](ui::Window& w, ui::App& cx) {
            // Asks for any open dialog, not for the welcome sheet by name, so another dialog would
            // print true as well.
            report::line("welcome", " escape · open {}", ui::has_open_dialog(w, cx));
        });
    }
    probe(r.window, r.shell, r.app);
}

}  // namespace penloft::app::tour::the_welcome
