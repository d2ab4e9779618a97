/*
 * Finds out whether a command opened a window by comparing the window ids listed before and after
 * it, and whether the welcome is up by asking the first window for an open dialog. Both changes
 * are asked for inside a window update and looked for only after a settle, since the result need
 * not be there when the update returns.
 */
#include "penloft/app/tour/steps/the_close_button.h"

#include <algorithm>

#include "penloft/app/actions/actions.h"
#include "penloft/app/startup/welcome.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/kit/dialog.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_close_button {
namespace {

std::vector<ui::WindowId> windows_of(const ui::AsyncApp& app) {
    // A count needs a live application, so a dead one ends the process here, while run merely
    // skips its window updates.
    if (!app.is_alive()) penloft::fatal("the application outlives the tour");
    return app.app().windows();
}

}  // namespace

void print_windows(std::string_view label, const ui::AsyncApp& app) {
    report::print(fmt::format("drive: close   {} · no close button here · windows open {}", label,
                              windows_of(app).size()));
}

bool opened_another(const std::vector<ui::WindowId>& before,
                    const std::vector<ui::WindowId>& after) {
    // Ids are compared, not counts: from {1, 2} to {2, 3} the size stays the same, yet 3 is new. A
    // window that only closed gives false.
    return std::ranges::any_of(after, [&](const ui::WindowId& id) {
        return std::ranges::find(before, id) == before.end();
    });
}

ui::Task<void> run(Run run) {
    const std::vector<ui::WindowId> before = windows_of(run.app);
    if (run.app.is_alive()) {
        (void)run.app.update_window(run.window, [](ui::Window& window, ui::App&) {
            (void)window.dispatch_action(app::OpenAnotherWindow{});
        });
    }
    co_await pacing::settle(run.pace, run.window, run.app);
    if (opened_another(before, windows_of(run.app))) {
        print_windows("a second window, the welcome dismissed", run.app);
    } else {
        report::print("drive: close   the command opened no second window");
    }
    co_await pacing::settle(run.pace, run.window, run.app);
    if (run.app.is_alive()) {
        (void)run.app.update_window(run.window, [&](ui::Window&, ui::App& cx) {
            startup::welcome::open_on_next_frame(run.window, cx);
        });
    }
    co_await pacing::settle(run.pace, run.window, run.app);
    bool sheet = false;
    // The answer stays false when the application is gone or the window update returns nothing.
    if (run.app.is_alive()) {
        sheet = run.app
                    .update_window(run.window,
                                   [](ui::Window& window, ui::App& cx) {
                                       return ui::has_open_dialog(window, cx);
                                   })
                    .value_or(false);
    }
    report::print(
        fmt::format("drive: close   the welcome is open over the penloft window {}", sheet));
    print_windows("the penloft window, the welcome open", run.app);
}

}  // namespace penloft::app::tour::the_close_button
