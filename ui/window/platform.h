// The desktop as the framework sees it: the event loop, windows, appearance, clipboard, dialogs,
// quitting and restarting. One per process, made and used on the main thread; only its
// dispatcher may be used from other threads.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/core/platform_dispatcher.h"
#include "ui/paint/image_error.h"
#include "ui/window/appearance.h"
#include "ui/window/clipboard.h"
#include "ui/window/dialogs.h"
#include "ui/window/platform_window.h"

namespace ui {

class PlatformTextSystem;
struct ImageData;

struct WindowOptions {
    // The content area's place. None centres a platform-chosen size on the primary display.
    std::optional<Bounds> bounds;
    std::string title;
    // Names the program to the desktop, which groups its windows by it.
    std::string app_id;
    bool show = true;
    bool focus = true;
};

enum class OpenWindowError { no_display };

std::string_view message(OpenWindowError error);

class Platform {
public:
    virtual ~Platform() = default;

    virtual PlatformDispatcher& dispatcher() = 0;
    // Runs the event loop until `quit` or `restart`; returns at once when either came before.
    virtual void run() = 0;
    virtual void quit() = 0;
    // Quits, then starts `program` (this program's file when empty) with this run's arguments.
    // An update may have moved this program's file aside, so the caller names the new one.
    virtual void restart(const std::string& program) = 0;

    [[nodiscard]] virtual std::expected<WindowId, OpenWindowError> open_window(
        const WindowOptions& options) = 0;
    // None once the window has closed.
    virtual PlatformWindow* window(WindowId id) = 0;
    // The open windows, in the order they were opened.
    virtual std::vector<WindowId> windows() const = 0;
    virtual std::optional<WindowId> active_window() const = 0;
    virtual Bounds primary_display_bounds() const = 0;
    // Runs after a window has closed, by the user or by `PlatformWindow::close`.
    virtual void set_window_closed_callback(std::function<void(WindowId)> callback) = 0;

    virtual Appearance appearance() const = 0;
    // Runs after each change of the desktop's appearance; replaces any earlier observer.
    virtual void set_appearance_observer(std::function<void(Appearance)> observer) = 0;

    // The desktop asks the running program to open these URLs (files are file:// URLs).
    virtual void set_open_urls_callback(std::function<void(std::vector<std::string>)> callback) = 0;
    // Hands `url` to the desktop's opener of its kind (a browser, a mail program); false when
    // none took it. It trusts the address: callers check it first (`open_web_address`).
    virtual bool open_url(std::string_view url) = 0;

    // The clipboard's text and those of `mime_types` it holds; none when it is empty.
    virtual std::optional<ClipboardItem> read_clipboard(
        const std::vector<std::string>& mime_types) const = 0;
    virtual void write_clipboard(const ClipboardItem& item) = 0;

    // The X11 primary selection: the text last selected anywhere, which a middle click pastes.
    // None where the desktop keeps none, or while it is empty.
    virtual std::optional<std::string> read_primary_selection() const = 0;
    // Does nothing where the desktop keeps no primary selection.
    virtual void write_primary_selection(std::string_view text) = 0;

    // How soon a second press must follow the first to make a double click, as the desktop says.
    virtual std::chrono::milliseconds double_click_interval() const = 0;
    // Whether the user asked the desktop for less motion: animations then jump to their end.
    virtual bool reduced_motion() const = 0;

    virtual DialogProvider& dialogs() = 0;

    // Fonts, shaping and line breaking; lives as long as the platform.
    virtual PlatformTextSystem& text_system() = 0;

    // Decodes an image file's bytes (PNG at least) once, for image elements to show in any
    // number of frames. Bytes from anywhere are safe: what cannot be read is an error.
    [[nodiscard]] virtual std::expected<std::shared_ptr<const ImageData>, ImageError> decode_image(
        std::span<const uint8_t> bytes) const = 0;
};

}  // namespace ui
