/*
 * Two independent checks on the run's window: `run` sends it the close key and counts the windows
 * left, `narrow` changes its width and measures the new layout. Both act inside a window update,
 * settle, and only then read the result. The reading helpers stop the program when the application
 * has gone, while an update is merely skipped.
 */
#include "penloft/app/tour/steps/the_window.h"

#include <cstdint>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/window/platform_window.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_window {
namespace {

struct Resize {
    std::string_view label;
    float width;
};
// Shared by both rows, so that the width alone differs between them.
constexpr float kHeight = 760;
// The second row gives the window back the size it opened at.
constexpr Resize kResizes[] = {{"narrow", 560}, {"widen", 1100}};

size_t windows_open(const Run& run) {
    if (!run.app.is_alive()) penloft::fatal("the application outlives the tour");
    return run.app.app().windows().size();
}

const penloft::canvas::document::DocumentView& view_of(const Run& run) {
    if (!run.app.is_alive()) penloft::fatal("the application outlives the tour");
    ui::App& app = run.app.app();
    return run.shell.read(app).document_view().read(app);
}

}  // namespace

// The count stands in for the window itself: 0 reads as closed, and so would 2, so the step needs
// the run's window to be the only one open.
std::string_view close_verdict(size_t windows_open) {
    return windows_open == 1 ? "the close was refused" : "THE WINDOW CLOSED";
}

ui::Task<void> run(Run run) {
    const auto close = ui::Keystroke::parse("secondary-w");
    // The chord is a constant, so a failed parse is a mistake in the code and not a state to
    // recover from.
    if (!close) penloft::fatal("cmd-w is a keystroke");
    if (run.app.is_alive()) {
        (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App&) {
            (void)window.dispatch_keystroke(*close);
        });
    }
    co_await pacing::settle(run.pace, run.window, run.app);
    size_t open = windows_open(run);
    report::line("close", "\u2318W over an untitled penloft: {} · {} window(s) open",
                 close_verdict(open), open);
    if (run.app.is_alive()) (void)run.app.update_window(run.window, [](ui::Window&, ui::App&) {});
    co_await pacing::settle(run.pace, run.window, run.app);
    open = windows_open(run);
    report::line("sheet", "no sheet was attached · {} window(s) open", open);
}

ui::Task<void> narrow(Run run) {
    for (const Resize& resize : kResizes) {
        // `shaped_total` runs on across layouts, so it is noted before the resize: 40 before and
        // 52 after prints 12 blocks reshaped.
        const uint64_t shaped_before = view_of(run).layout_cell()->shaped_total;
        if (run.app.is_alive()) {
            (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App&) {
                window.platform_window().resize_content({resize.width, kHeight});
            });
        }
        co_await pacing::settle(run.pace, run.window, run.app);
        // Looked up again after the wait instead of being kept across it.
        const auto& view = view_of(run);
        canvas::print_geometry(view, resize.label);
        const auto& layout = *view.layout_cell();
        // The window's figure is the width asked for; the column's is read from the layout after
        // the settle.
        report::line(resize.label,
                     "the window is {:>4.0}px · the column wraps at {:>4.0}px · {} blocks "
                     "reshaped for it",
                     report::Number{resize.width}, report::Number{layout.column_width},
                     layout.shaped_total - shaped_before);
    }
}

}  // namespace penloft::app::tour::the_window
