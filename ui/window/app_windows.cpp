// The App's windows: what it asks of the platform, and how the window lookup finds them.
#include <algorithm>

#include "ui/core/app.h"
#include "ui/input/keymap.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace ui {

App::App(Platform& platform, size_t background_threads)
    : App(platform.dispatcher(), background_threads) {
    platform_ = &platform;
    // Gives null once a window has closed, as its entry has left `windows_` by then.
    set_window_lookup([this](WindowId id) -> Window* {
        auto found = std::ranges::find(windows_, id, &Window::id);
        return found == windows_.end() ? nullptr : found->get();
    });
    platform.set_window_closed_callback([this](WindowId id) {
        auto found = std::ranges::find(windows_, id, &Window::id);
        if (found == windows_.end()) return;
        // The window may be closing from inside one of its own calls; it goes once that returns.
        closed_windows_.push_back(std::move(*found));
        // Erased before the observers run, so they no longer find the closed window in
        // `windows()`.
        windows_.erase(found);
        // The task holds only a weak reference, so it does nothing if the App is gone before it
        // runs.
        dispatcher().dispatch_on_main([app = std::weak_ptr<App*>(self_)] {
            if (auto alive = app.lock()) (*alive)->closed_windows_.clear();
        });
        UpdateScope scope(*this);
        window_closed_observers_.for_each(kAllWindows,
                                          [&](auto& observer) { return observer(id, *this); });
    });
}

std::expected<WindowId, OpenWindowError> App::open_window(
    const WindowOptions& options, const std::function<void(Window&, App&)>& build_root) {
    if (!platform_) fatal("a window was opened by an application without a platform");
    auto opened = platform_->open_window(options);
    if (!opened) return std::unexpected(opened.error());
    // The window joins `windows_` before its root is built, so `build_root` can already find it by
    // id. A failed open returns earlier and leaves the list untouched.
    windows_.push_back(std::make_unique<Window>(*this, *platform_, *platform_->window(*opened),
                                                *keymap_, action_listeners_));
    // The reference is to the heap object, not the vector's slot, so it stays valid if
    // `build_root` opens another window and the vector grows.
    Window& window = *windows_.back();
    UpdateScope scope(*this);
    build_root(window, *this);
    return *opened;
}

std::vector<WindowId> App::windows() const {
    std::vector<WindowId> ids;
    ids.reserve(windows_.size());
    for (const auto& window : windows_)
        ids.push_back(window->id());
    return ids;
}

std::optional<WindowId> App::active_window() const {
    return platform_ ? platform_->active_window() : std::nullopt;
}

void App::run() {
    if (!platform_) fatal("an application without a platform was run");
    platform_->run();
}

void App::quit() {
    if (platform_) platform_->quit();
}

void App::restart() {
    if (!platform_) fatal("an application without a platform was restarted");
    platform_->restart(restart_program_);
}

void App::bind_keys(std::vector<KeyBinding> bindings) {
    keymap_->bind(std::move(bindings));
}

// The active window's answer is final, even when false. The App's own listeners are tried directly
// only when no window is active or the active id is not in `windows_`.
bool App::dispatch_action(const Action& action) {
    if (auto active = active_window()) {
        if (Window* window = find_window(*active)) return window->dispatch_action(action);
    }
    UpdateScope scope(*this);
    // An empty tree and path with a null window leave `action_listeners_` as the only listeners in
    // the target.
    const DispatchTree no_elements;
    return ui::dispatch_action(
        action, DispatchTarget{
                    .tree = no_elements, .path = {}, .window = nullptr, .app = &action_listeners_});
}

}  // namespace ui
