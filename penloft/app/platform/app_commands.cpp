#include "penloft/app/platform/app_commands.h"

#include <functional>
#include <string>

#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/closing.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/startup/about.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/app/updates/startup.h"
#include "ui/core/app.h"
#include "ui/input/action_listeners.h"
#include "ui/kit/root.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::platform {
namespace {

// A handler that acts once per dispatch, in the bubble phase.
template <class A, class F>
void on_bubble(ui::App& app, F act) {
    app.on_action<A>([act = std::move(act), &app](const A&, ui::DispatchContext& dispatch) {
        if (dispatch.phase() != ui::DispatchPhase::Bubble) return;
        act(app);
    });
}

// After the dispatch, the window the writer is in, else the newest; a window gone in the
// meantime is passed over.
void in_writers_window(ui::App& app, std::function<void(ui::WindowId, ui::App&)> act) {
    const auto active = app.active_window();
    app.defer([active, act = std::move(act)](ui::App& cx) {
        const auto windows = cx.windows();
        std::optional<ui::WindowId> chosen = active;
        if (!chosen && !windows.empty()) chosen = windows.back();
        if (chosen) act(*chosen, cx);
    });
}

void show_about(ui::App& app) {
    in_writers_window(app, [](ui::WindowId chosen, ui::App& cx) {
        // One without the kit's Root is passed over.
        (void)cx.update_window(chosen, [](ui::Window& window, ui::App& inner) {
            if (window.root<ui::Root>()) ui::open_dialog(window, inner, startup::about::render);
        });
    });
}

// Help and feedback go to programs of the system; with none to take the address the writer
// is told so, not left wondering.
void open_or_say(ui::App& app, std::string_view url, std::string message) {
    if (app.platform() && app.platform()->open_url(url)) return;
    in_writers_window(app, [message = std::move(message)](ui::WindowId chosen, ui::App& cx) {
        const auto open = shell::DocumentWindows::find(cx, chosen);
        if (!open) return;
        open->shell.update(cx, [&](shell::Shell& shown, ui::Context<shell::Shell>& scx) {
            shown.report_problem(message, scx);
        });
    });
}

void for_each_window(ui::App& app, void (ui::Window::*act)()) {
    for (const ui::WindowId id : app.windows()) {
        (void)app.update_window(id, [act](ui::Window& window, ui::App&) { (window.*act)(); });
    }
}

}  // namespace

void register_app_commands(ui::App& app) {
    on_bubble<About>(app, show_about);
    on_bubble<CheckForUpdates>(app, [](ui::App& cx) {
        if (updates::check_for_updates(cx)) telemetry::count_event(cx, telemetry::TelemetryEvent::UpdateChecked);
    });
    on_bubble<Hide>(app, [](ui::App& cx) { for_each_window(cx, &ui::Window::minimize); });
    on_bubble<HideOthers>(app, [](ui::App&) {});
    on_bubble<ShowAll>(app, [](ui::App&) {});
    on_bubble<BringAllToFront>(app, [](ui::App& cx) { for_each_window(cx, &ui::Window::activate); });
    // After the dispatch: the windows close one after the other through their prompts.
    on_bubble<Quit>(app, [](ui::App& cx) { cx.defer(shell::continue_quitting); });
    on_bubble<EmailUs>(app, [](ui::App& cx) {
        open_or_say(cx, kFeedbackMail,
                    "could not start a mail program: write to feedback@penloft.app");
        telemetry::count_event(cx, telemetry::TelemetryEvent::FeedbackEmailed);
    });
    on_bubble<OpenDocs>(app, [](ui::App& cx) {
        open_or_say(cx, kDocsPage,
                    "could not open " + std::string(kDocsPage) + ": no web browser was found");
    });
}

}  // namespace penloft::app::platform
