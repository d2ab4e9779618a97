// A window as the application sees it: the platform's window, the root view entity, the focus,
// the dispatch tree of its last frame and the keystrokes it is waiting on. The App opens and
// owns windows; code reaches one by its id through App::update_window, and a reference lives no
// longer than that update. Main thread only.
//
// Key input: a key press becomes a Keystroke and runs what the keymap binds on the focus path
// of the dispatch tree; when nothing takes it, its text goes to the text-input handler.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/entity.h"
#include "ui/core/task.h"
#include "ui/input/dispatch_tree.h"
#include "ui/input/focus.h"
#include "ui/input/key_dispatcher.h"
#include "ui/window/platform_window.h"

namespace ui {

class App;
class Platform;

class Window {
public:
    // For the App: `platform_window` must be open, and `app` must outlive the window.
    Window(App& app, Platform& platform, PlatformWindow& platform_window, const Keymap& keymap,
           const ActionListeners& app_listeners);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowId id() const { return id_; }

    const std::string& title() const { return platform_window_.title(); }
    void set_title(std::string_view title) { platform_window_.set_title(title); }
    bool is_edited() const { return platform_window_.is_edited(); }
    void set_edited(bool edited) { platform_window_.set_edited(edited); }
    Bounds bounds() const { return platform_window_.bounds(); }
    Size viewport_size() const { return platform_window_.viewport_size(); }
    Appearance appearance() const { return platform_window_.appearance(); }
    bool is_active() const { return platform_window_.is_active(); }
    void activate() { platform_window_.activate(); }
    // Asks for a frame, in which the window draws itself anew.
    void refresh() { platform_window_.request_frame(); }
    // Closes without asking the close guard. The window is gone from the App once this returns.
    void close() { platform_window_.close(); }
    // When the user asks to close the window, `guard(Window&, App&)` runs as an update and the
    // window closes only if it answers true. Without a guard it closes.
    void set_close_guard(std::function<bool(Window&, App&)> guard);

    // The root view, set once by whoever opens the window.
    template <class V>
    void set_root(Entity<V> root) {
        root_ = std::move(root);
    }
    // The root view if it is of type V.
    template <class V>
    std::optional<Entity<V>> root() const {
        if (const auto* found = std::any_cast<Entity<V>>(&root_)) return *found;
        return std::nullopt;
    }

    WindowFocus& focus() { return focus_; }
    // Rebuilt by what draws the window, each frame; dispatch reads the last one.
    DispatchTree& dispatch_tree() { return dispatch_tree_; }
    // Listeners of this window, between the app's and the focused elements'.
    template <class A, class F>
    void on_action(F callback) {
        listeners_.on<A>(std::move(callback));
    }

    // Runs `action` along the focus path, as an update; true when a listener took it.
    bool dispatch_action(const Action& action);
    // Runs what `keystroke` binds along the focus path, as an update; the text of an unhandled
    // keystroke goes to the text-input handler. A keystroke that begins a longer binding waits
    // `pending_keystroke_timeout` for the next before the pending ones are flushed.
    KeyOutcome dispatch_keystroke(const Keystroke& keystroke);
    static constexpr std::chrono::milliseconds pending_keystroke_timeout{1000};
    // Stops waiting: runs what the pending keystrokes bind alone, or types their text.
    KeyOutcome flush_pending_keystrokes();
    // Receives `f(text, Window&, App&)` for each key press that typed text and ran no binding.
    void set_text_input_handler(std::function<void(std::string_view, Window&, App&)> handler) {
        text_input_ = std::move(handler);
    }

    PlatformWindow& platform_window() { return platform_window_; }

private:
    void handle_input(const InputEvent& event);
    void wait_for_more_keystrokes();
    void type_unhandled_keystrokes();
    void type(std::string_view text);
    template <class F>
    decltype(auto) with_target(F&& f);

    App& app_;
    Platform& platform_;
    PlatformWindow& platform_window_;
    const WindowId id_;
    const ActionListeners& app_listeners_;
    std::any root_;
    WindowFocus focus_;
    DispatchTree dispatch_tree_;
    KeyDispatcher key_dispatcher_;
    ActionListeners listeners_;
    std::function<void(std::string_view, Window&, App&)> text_input_;
    Task<void> pending_timeout_;
};

}  // namespace ui
