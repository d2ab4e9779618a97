#include "penloft/app/tour/steps/the_outline_pane.h"

#include "penloft/app/actions/actions.h"
#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_outline_pane {
namespace {

// The rows the tree shows and the rows the pane holds.
std::pair<size_t, size_t> rows_shown(const Run& run) {
    ui::App& app = run.app.app();
    const auto& pane = run.shell.read(app).outline();
    if (!pane) penloft::fatal("the window carries an outline pane");
    const auto& outline = pane->read(app);
    return {outline.tree_row_ids(app).size(), outline.rows()->size()};
}

template <class Action>
ui::Task<void> fold_all(const Run& run, std::string_view label, Action action) {
    const auto [shown_before, held_before] = rows_shown(run);
    if (run.app.is_alive()) {
        (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App&) {
            (void)window.dispatch_action(action);
        });
    }
    co_await pacing::settle(run.pace, run.window, run.app);
    const int holder = tour::shell::keyboard_holder(run.window, run.app);
    const auto [shown_after, held_after] = rows_shown(run);
    report::line(label, "{} of {} rows shown \u2192 {} of {} · the keyboard is {}", shown_before,
                 held_before, shown_after, held_after, tour::shell::owner_name(holder));
}

}  // namespace

ui::Task<void> toggle(Run run) {
    for (int press = 0; press < 2; ++press) {
        input::press(run.window, run.app, "ctrl-cmd-s");
        co_await pacing::settle(run.pace, run.window, run.app);
        if (!run.app.is_alive()) co_return;
        report::line("toggle", "outline {}",
                     run.shell.read(run.app.app()).outline_shown() ? "showing" : "away");
    }
}

ui::Task<void> rows(Run run) {
    co_await fold_all(run, "expand", app::ExpandAll{});
    co_await fold_all(run, "shut", app::CollapseAll{});
    if (!run.app.is_alive()) co_return;
    tour::shell::print_outline(run.shell, "folds", run.app.app());
}

}  // namespace penloft::app::tour::the_outline_pane
