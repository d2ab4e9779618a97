/*
 * Opens the first window with a light preview of the document in place of the full shell. The
 * bounds come from the display and the number of windows already open; the preview and title are
 * set while the window is being made.
 */
#include "penloft/app/startup/first_window.h"

#include "penloft/app/startup/document_preview.h"
#include "ui/core/app.h"
#include "ui/kit/root.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::startup {

// The display's origin is added so that the window is centred on that display even when it does
// not start at 0, 0. With no window open the shift is 0; with two it is two steps on both axes.
ui::Bounds first_window_bounds(ui::Bounds display, size_t open_windows) {
    const float shift = kCascadeStep * static_cast<float>(open_windows);
    return ui::Bounds{{display.origin.x + (display.size.width - kFirstWindowSize.width) / 2 + shift,
                       display.origin.y + (display.size.height - kFirstWindowSize.height) / 2 + shift},
                      kFirstWindowSize};
}

std::expected<ui::WindowId, std::string> open_first_window(ui::App& app, FirstDocument first,
                                                           bool scripted) {
    const ui::WindowOptions options{
        .bounds = first_window_bounds(app.platform()->primary_display_bounds(), app.windows().size()),
        .title = "Penloft",
        .app_id = "penloft",
        .show = true,
        .focus = !scripted,
    };
    const std::string title = first.document.window_title();
    // The callback borrows `first` and `title` from this call, so it must not be kept beyond it.
    // The preview copies the text it needs.
    auto opened = app.open_window(options, [&](ui::Window& window, ui::App& cx) {
        auto view = cx.new_entity<DocumentPreview>([&](ui::Context<DocumentPreview>&) {
            return DocumentPreview(first.document, first.open_error);
        });
        window.set_root(ui::Root::wrap(cx, view));
        window.set_title(title);
    });
    if (!opened) return std::unexpected(std::string(ui::message(opened.error())));
    return *opened;
}

}  // namespace penloft::app::startup
