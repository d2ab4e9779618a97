// AsyncApp: what a task holds to reach the application later, between its awaits. Each call is
// an update of the application of its own; a window that has gone answers "window not found".
// Using it after the application is gone is a broken invariant and ends the process (tasks end
// with the application, so only a copy kept outside a task can get there). Main thread only;
// the template calls are defined in context.h, which app.h brings in.
#pragma once

#include <expected>
#include <memory>
#include <type_traits>

#include "ui/core/window_lookup.h"

namespace ui {

class App;
class ForegroundExecutor;
class BackgroundExecutor;

class AsyncApp {
public:
    explicit AsyncApp(std::weak_ptr<App*> app) : app_(std::move(app)) {}

    App& app() const;
    operator App&() const { return app(); }
    // Whether the application is still there to be used.
    bool is_alive() const { return !app_.expired(); }

    // Runs `f(App&)` as an update of the application.
    template <class F>
    decltype(auto) update(F&& f) const;
    // Runs `f(Window&, App&)` as an update of the window with `id`, or answers "window not
    // found".
    template <class F>
    auto update_window(WindowId id, F&& f) const
        -> std::expected<std::invoke_result_t<F&, Window&, App&>, WindowError>;

    ForegroundExecutor& foreground() const;
    BackgroundExecutor& background() const;

private:
    std::weak_ptr<App*> app_;
};

}  // namespace ui
