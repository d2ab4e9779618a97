#include "penloft/app/platform/app_commands.h"

#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/closing.h"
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

void show_about(ui::App& app) {
    const auto active = app.active_window();
    app.defer([active](ui::App& cx) {
        const auto windows = cx.windows();
        std::optional<ui::WindowId> chosen = active;
        if (!chosen && !windows.empty()) chosen = windows.back();
        if (!chosen) return;
        // A window gone in the meantime, or one without the kit's Root, is passed over.
        (void)cx.update_window(*chosen, [](ui::Window& window, ui::App& inner) {
            if (window.root<ui::Root>()) ui::open_dialog(window, inner, startup::about::render);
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
        if (cx.platform()) cx.platform()->open_url(kFeedbackMail);
        telemetry::count_event(cx, telemetry::TelemetryEvent::FeedbackEmailed);
    });
    on_bubble<OpenDocs>(app, [](ui::App& cx) {
        if (cx.platform()) cx.platform()->open_url(kDocsPage);
    });
}

}  // namespace penloft::app::platform
