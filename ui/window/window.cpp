/*
 * Ties a platform window to the framework: it registers callbacks for input, frames and the input
 * method, and carries each event to whatever takes it. A key press runs first as a KeyPressed
 * action and then as a keystroke through the key dispatcher; text left unhandled is typed into the
 * focused input handler, or else the window's own. Keystrokes that may begin a longer binding wait
 * for another key or a timer. The platform callbacks capture `this`, so the destructor has to
 * unhook them.
 */
#include "ui/window/window.h"

#include <algorithm>
#include <variant>

#include "ui/core/app.h"
#include "ui/core/async_app.h"
#include "ui/element/text_measure_cache.h"
#include "ui/input/key_actions.h"
#include "ui/text/text_system.h"
#include "ui/window/platform.h"
#include "ui/window/utf16_offsets.h"

namespace ui {

Window::Window(App& app, Platform& platform, PlatformWindow& platform_window, const Keymap& keymap,
               const ActionListeners& app_listeners)
    : app_(app),
      platform_(platform),
      platform_window_(platform_window),
      id_(platform_window.id()),
      app_listeners_(app_listeners),
      key_dispatcher_(keymap),
      layout_(std::make_unique<LayoutEngine>()),
      text_system_(std::make_unique<TextSystem>(platform.text_system())),
      text_measures_(std::make_unique<TextMeasureCache>()) {
    platform_window_.set_input_callback([this](const InputEvent& event) { dispatch_input(event); });
    platform_window_.set_frame_callback([this] {
        // Frames that come before there is a root to render draw nothing.
        if (render_root_) draw();
    });
    platform_window_.set_input_method_source([this] { return input_method_state(); });
}

// The window is looked up again by id, since platform_window_ may refer to one that has already
// closed; the lookup then gives null and nothing is left to unhook.
Window::~Window() {
    // The platform keeps a window that outlives the App open; its callbacks must not reach us.
    if (PlatformWindow* still_open = platform_.window(id_)) {
        still_open->set_input_callback({});
        still_open->set_frame_callback({});
        still_open->set_should_close({});
        still_open->set_input_method_source({});
        still_open->set_files_dropped_callback({});
    }
}

void Window::set_files_dropped_handler(
    std::function<void(const std::vector<std::string>&, Point, Window&, App&)> handler) {
    // An empty handler has to clear the callback: wrapped in the lambda below, it would throw
    // std::bad_function_call at the first drop.
    if (!handler) {
        platform_window_.set_files_dropped_callback({});
        return;
    }
    platform_window_.set_files_dropped_callback(
        [this, handler = std::move(handler)](std::vector<std::string> paths, Point position) {
            App::UpdateScope scope(app_);
            handler(paths, position, *this, app_);
        });
}

void Window::set_edited(bool edited) {
    // Setting the value the window already has costs no redraw.
    if (edited == is_edited()) return;
    platform_window_.set_edited(edited);
    refresh();
}

void Window::set_close_guard(std::function<bool(Window&, App&)> guard) {
    // The platform closes an unguarded window when the user asks, so an empty guard is passed on
    // as empty rather than wrapped.
    if (!guard) {
        platform_window_.set_should_close({});
        return;
    }
    platform_window_.set_should_close([this, guard = std::move(guard)] {
        App::UpdateScope scope(app_);
        return guard(*this, app_);
    });
}

// Builds the target anew for each dispatch from the focus of that moment, so a focus change made
// by a KeyPressed listener already counts for the keystroke that follows. The update scope stays
// open while `f` runs; `target` ends with this call, so `f` must not keep a reference to it.
template <class F>
decltype(auto) Window::with_target(F&& f) {
    App::UpdateScope scope(app_);
    const auto path = dispatch_tree_.focus_path(focus_.focused());
    const DispatchTarget target{
        .tree = dispatch_tree_, .path = path, .window = &listeners_, .app = &app_listeners_};
    return f(target);
}

bool Window::dispatch_action(const Action& action) {
    return with_target(
        [&](const DispatchTarget& target) { return ui::dispatch_action(action, target); });
}

KeyOutcome Window::dispatch_keystroke(const Keystroke& keystroke) {
    const KeyOutcome outcome = with_target([&](const DispatchTarget& target) {
        const KeyOutcome ran = key_dispatcher_.dispatch_keystroke(keystroke, target);
        // Earlier keys that the dispatcher gives up are typed before this one, which keeps the
        // text in the order of the presses: "j" and then "x" types "jx" when neither binds
        // anything.
        type_unhandled_keystrokes();
        if (ran == KeyOutcome::Unhandled && keystroke.key_char) type(*keystroke.key_char);
        return ran;
    });
    if (outcome == KeyOutcome::Pending) {
        wait_for_more_keystrokes();
    } else {
        // The sequence is settled, so its timer must not flush keys that begin a later one.
        pending_timeout_ = {};
    }
    return outcome;
}

// The task holds the window's id rather than `this`, so it keeps no pointer to a window that may
// close during the wait.
void Window::wait_for_more_keystrokes() {
    // Replacing the task cancels the wait that an earlier keystroke began.
    pending_timeout_ = app_.spawn([id = id_](AsyncApp cx) -> Task<void> {
        co_await cx.foreground().timer(pending_keystroke_timeout);
        (void)cx.update_window(id, [](Window& window, App&) { window.flush_pending_keystrokes(); });
    });
}

KeyOutcome Window::flush_pending_keystrokes() {
    pending_timeout_ = {};
    return with_target([&](const DispatchTarget& target) {
        const KeyOutcome outcome = key_dispatcher_.flush_pending(target);
        type_unhandled_keystrokes();
        return outcome;
    });
}

// Keys that began a longer binding that never came, and bind nothing alone, type their text.
void Window::type_unhandled_keystrokes() {
    // Keys without key_char, such as Ctrl chords, are passed over.
    for (const Keystroke& keystroke : key_dispatcher_.take_unhandled()) {
        if (keystroke.key_char) type(*keystroke.key_char);
    }
}

// Typed text goes to the focused element's input handler, or else to the window's.
void Window::type(std::string_view text) {
    if (InputHandler* handler = focused_input_handler()) {
        handler->replace_text_in_range(std::nullopt, text, *this, app_);
    } else if (text_input_) {
        text_input_(text, *this, app_);
    }
}

void Window::dispatch_input(const InputEvent& event) {
    if (const auto* key = std::get_if<KeyDown>(&event)) {
        // Updated before the dispatches, so that code they run finds this key's modifiers.
        modifiers_ = key->modifiers;
        (void)dispatch_action(KeyPressed(key->key, key->modifiers, key->is_repeat));
        Keystroke keystroke{.modifiers = key->modifiers, .key = key->key, .key_char = std::nullopt};
        // A chord with Ctrl or Super types nothing when nothing takes it; Ctrl with Alt is
        // AltGr on some keyboards, which types.
        const Modifiers& held = key->modifiers;
        // Ctrl+C is a chord and gets no key_char; Ctrl+Alt+Q that carries the text "@" is not, and
        // keeps it. With Super held it is a chord even if Alt is down too.
        const bool chord = held.platform || (held.control && !held.alt);
        if (!key->text.empty() && !chord) keystroke.key_char = key->text;
        (void)dispatch_keystroke(keystroke);
    } else if (const auto* up = std::get_if<KeyUp>(&event)) {
        modifiers_ = up->modifiers;
        (void)dispatch_action(KeyReleased(up->key, up->modifiers));
    } else if (std::holds_alternative<ImeCommit>(event) ||
               std::holds_alternative<ImePreedit>(event)) {
        dispatch_ime(event);
    } else if (std::holds_alternative<Resize>(event) || std::holds_alternative<FocusChange>(event)) {
        // What a frame shows may follow the window's activity: a caret that rests while the
        // window is inactive blinks again once it is active.
        refresh();
    } else {
        // What remains here is MouseDown, MouseUp, MouseMove, Wheel and Pinch; a new kind of
        // InputEvent would also land here unless it gets a branch above.
        dispatch_mouse(event);
    }
}

}  // namespace ui
