// One window of the platform, as the framework drives it. Main thread only. The platform owns
// it; a pointer to it stays valid until the event loop runs on after the platform reported the
// window closed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/element/accessibility.h"
#include "ui/layout/style.h"
#include "ui/window/appearance.h"
#include "ui/window/dialogs.h"
#include "ui/window/input_event.h"
#include "ui/window/input_method_state.h"
#include "ui/window/window_id.h"

namespace ui {

struct Scene;

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    virtual WindowId id() const = 0;

    virtual void set_title(std::string_view title) = 0;
    virtual const std::string& title() const = 0;
    // Whether the window's document has unsaved changes; the title bar shows it.
    virtual void set_edited(bool edited) = 0;
    virtual bool is_edited() const = 0;

    // The content area's place on the desktop, in logical pixels, as `WindowOptions::bounds`
    // gives it; the title bar and borders lie outside.
    virtual Bounds bounds() const = 0;
    // The content area, in logical pixels, and the device pixels per logical pixel.
    virtual Size viewport_size() const = 0;
    virtual float scale_factor() const = 0;
    virtual void resize_content(Size size) = 0;

    // Asks for a frame soon; the frame callback runs once for any number of requests.
    virtual void request_frame() = 0;
    // Runs `callback` once, at the start of the next frame, and requests that frame.
    virtual void on_next_frame(std::function<void()> callback) = 0;
    // Runs at every frame, after the one-shot callbacks.
    virtual void set_frame_callback(std::function<void()> callback) = 0;

    virtual void set_input_callback(std::function<void(const InputEvent&)> callback) = 0;
    // When the user asks to close the window, it closes only if `guard` answers true. Without a
    // guard it closes.
    virtual void set_should_close(std::function<bool()> guard) = 0;
    virtual void set_active_callback(std::function<void(bool active)> callback) = 0;

    virtual bool is_active() const = 0;
    virtual void activate() = 0;
    // Hides the window to the desktop's task list; activating it shows it again.
    virtual void minimize() = 0;
    // Maximises the window, or gives a maximised one its earlier bounds back.
    virtual void zoom() = 0;
    virtual bool is_minimized() const = 0;
    // Lets the desktop move the window with the pointer, from a press the window is handling;
    // nothing happens where the desktop refuses.
    virtual void start_move() = 0;
    virtual bool is_maximized() const = 0;
    // Closes the window without asking its guard; the platform reports it closed afterwards.
    virtual void close() = 0;

    // The desktop's appearance as this window is drawn in it.
    virtual Appearance appearance() const = 0;
    // Runs after each change of `appearance()`; replaces any earlier observer.
    virtual void set_appearance_observer(std::function<void(Appearance)> observer) = 0;

    // A prompt attached to this window; see DialogProvider::prompt.
    virtual void prompt(const Prompt& prompt, PromptAnswer answer) = 0;

    // Asked what the input method is told of the element holding the keyboard, whenever the
    // input method asks and after each presented frame (so that it follows the caret).
    virtual void set_input_method_source(
        std::function<std::optional<InputMethodState>()> source) = 0;
    // Runs with the paths of local files dropped on the window and where they were dropped.
    virtual void set_files_dropped_callback(
        std::function<void(std::vector<std::string> paths, Point position)> callback) = 0;

    // The window's accessible tree, for the desktop's accessibility service; kept until the
    // next call, which tells the service what changed.
    virtual void set_access_tree(AccessNode tree) = 0;

    // Shows `scene` from the next paint on, and keeps it for every repaint until the next one.
    virtual void present(Scene scene) = 0;
    // The mouse cursor shown over the window until the next call.
    virtual void set_cursor_style(CursorStyle style) = 0;
};

}  // namespace ui
