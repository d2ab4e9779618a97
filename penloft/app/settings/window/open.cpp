/*
 * Opens the settings window, or finds the one already there, and connects the two settings
 * commands to that work. A global record remembers the window's id and view; it is not cleared on
 * closing, so lookups compare it with the application's list of windows before using it. A command
 * is deferred from its handler, then open() either activates the live window or creates one and
 * records it. Both outcomes end in the same telemetry count.
 */
#include "penloft/app/settings/window/open.h"

#include <algorithm>
#include <cstdio>

#include "penloft/app/actions/actions.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/settings/window/settings_window.h"
#include "penloft/app/telemetry/counting.h"
#include "ui/core/app.h"
#include "ui/input/action_listeners.h"
#include "ui/kit/root.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::settings::window {
namespace {

constexpr ui::Size kWindowSize{984, 600};

// The application's record of the settings window once it has opened.
struct OpenSettingsWindow {
    ui::WindowId window;
    ui::Entity<SettingsWindow> view;
};

// The precision argument limits printing to the view's length, as a string_view need not end in a
// null character.
void say(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// Each side is cut to the display before centring, so the offsets are never negative. On a 1920 by
// 1080 display at 0, 0 the window lands at 468, 240; on one 800 wide it takes the full width at
// offset 0.
ui::Bounds centred_bounds(ui::App& app) {
    const ui::Bounds display = app.platform()->primary_display_bounds();
    const ui::Size size{std::min(kWindowSize.width, display.size.width),
                        std::min(kWindowSize.height, display.size.height)};
    return ui::Bounds{{display.origin.x + (display.size.width - size.width) / 2,
                       display.origin.y + (display.size.height - size.height) / 2},
                      size};
}

template <class A, class F>
void on_bubble(ui::App& app, F act) {
    // The handler holds `app` by reference, so the application must outlive it.
    app.on_action<A>([act = std::move(act), &app](const A&, ui::DispatchContext& dispatch) {
        if (dispatch.phase() != ui::DispatchPhase::Bubble) return;
        act(app);
    });
}

}  // namespace

std::optional<ui::WindowId> open_window(ui::App& app) {
    const auto* record = app.try_global<OpenSettingsWindow>();
    if (!record) return std::nullopt;
    const auto windows = app.windows();
    if (std::find(windows.begin(), windows.end(), record->window) == windows.end()) return std::nullopt;
    return record->window;
}

std::optional<ui::Entity<SettingsWindow>> open_view(ui::App& app) {
    // The liveness check comes first: it also proves that the record exists, which global() relies
    // on.
    if (!open_window(app)) return std::nullopt;
    return app.global<OpenSettingsWindow>().view;
}

void open(bool scripted, ui::App& app) {
    if (const auto existing = open_window(app)) {
        if (scripted) {
            say("settings: window already open; a scripted run leaves it where it stands");
        } else {
            (void)app.update_window(*existing, [](ui::Window& window, ui::App&) { window.activate(); });
        }
    } else {
        if (!app.platform()) return;
        const ui::WindowOptions options{.bounds = centred_bounds(app),
                                        .title = "Settings",
                                        .app_id = "penloft",
                                        .show = true,
                                        .focus = !scripted};
        // Filled by the callback below and read again when the window is recorded, after the
        // failure check.
        std::optional<ui::Entity<SettingsWindow>> view;
        auto opened = app.open_window(options, [&view](ui::Window& window, ui::App& cx) {
            view = cx.new_entity<SettingsWindow>(
                [&](ui::Context<SettingsWindow>& vcx) { return SettingsWindow::build(window, vcx); });
            window.set_root(ui::Root::wrap(cx, *view));
        });
        if (!opened) {
            std::fprintf(stderr, "penloft: the window did not open: %s\n",
                         std::string(ui::message(opened.error())).c_str());
            return;
        }
        // Replaces the record of an earlier window that has closed.
        app.set_global(OpenSettingsWindow{*opened, *view});
        if (scripted) say("settings: window opened");
    }
    // Reached for a new window and for one found open; the early returns for no platform or a
    // failed opening skip it.
    telemetry::count_event(app, telemetry::TelemetryEvent::SettingsOpened);
}

void register_settings_commands(ui::App& app, bool scripted) {
    on_bubble<penloft::settings::OpenSettings>(app, [scripted](ui::App& cx) {
        // The inner lambda uses the App it is handed later and captures just the flag, by value.
        cx.defer([scripted](ui::App& later) { open(scripted, later); });
    });
    on_bubble<penloft::settings::OpenSettingsFile>(app, [](ui::App& cx) {
        cx.defer([](ui::App& later) { open_settings_file(later); });
    });
}

}  // namespace penloft::app::settings::window
