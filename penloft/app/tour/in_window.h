// Runs a change on one of the window's entities inside an update of the run's window, as the
// window's own handlers do. Main thread only, between the run's awaits.
#pragma once

#include "penloft/app/tour/run.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour {

// `f(state, window, cx)` on `entity`; nothing once the application or the window has gone.
template <class T, class F>
void update_in_window(const Run& run, const ui::Entity<T>& entity, F f) {
    if (!run.app.is_alive()) return;
    (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App& app) {
        entity.update(app, [&](T& state, ui::Context<T>& cx) { f(state, window, cx); });
    });
}

}  // namespace penloft::app::tour
