/*
 * Spaces out the steps of a scripted run with foreground timers, and draws frames on demand
 * instead of waiting for the platform to ask for them. The waits are coroutines that take their
 * handles by value, so the handles last while they are suspended. Drawing goes through draw_now,
 * which does nothing once the application has gone, so a wait can call it straight after its
 * timer.
 */
#include "penloft/app/tour/pacing.h"

#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::pacing {
namespace {

constexpr int kFrameLimit = 60;
constexpr std::chrono::milliseconds kFrameGap{16};
constexpr std::chrono::seconds kShotPause{10};

}  // namespace

std::chrono::nanoseconds pace(bool shots) {
    return shots ? std::chrono::nanoseconds(std::chrono::milliseconds(1500))
                 : std::chrono::nanoseconds(std::chrono::milliseconds(250));
}

ui::Task<void> settle(std::chrono::nanoseconds pace, ui::WindowId window, ui::AsyncApp app) {
    co_await app.foreground().timer(pace);
    // The second frame can show what the first one's layout changed.
    draw_now(window, app);
    draw_now(window, app);
}

ui::Task<void> settle_window(std::chrono::nanoseconds pace, ui::WindowId first, ui::WindowId second,
                             ui::AsyncApp app) {
    co_await app.foreground().timer(pace);
    for (int round = 0; round < 2; ++round) {
        draw_now(first, app);
        draw_now(second, app);
    }
}

bool laid_out(const penloft::canvas::document::DocumentView& view) {
    // The null test comes first because the other two read through the geometry.
    const auto& geometry = view.geometry_cell();
    return geometry && geometry->visible.size.height > 0 && !geometry->painted.blocks.empty();
}

ui::Task<bool> until_laid_out(ui::Entity<penloft::canvas::document::DocumentView> view,
                              ui::WindowId window, ui::AsyncApp app) {
    // Sixty rounds with 16 ms after each make 960 ms, plus the time spent drawing.
    for (int frames = 0; frames < kFrameLimit; ++frames) {
        draw_now(window, app);
        // The application may have gone during the last timer, and reading the view needs it
        // alive.
        if (!app.is_alive()) co_return false;
        if (laid_out(view.read(app.app()))) co_return true;
        co_await app.foreground().timer(kFrameGap);
    }
    report::line("layout", "the canvas did not lay out in {} frames", kFrameLimit);
    co_return false;
}

ui::Task<void> shot(std::string label, bool shots, ui::AsyncApp app) {
    if (!shots) co_return;
    report::line("shots", "{} \u2014 capture it now", label);
    co_await app.foreground().timer(kShotPause);
}

void draw_now(ui::WindowId window, const ui::AsyncApp& app) {
    if (!app.is_alive()) return;
    (void)app.update_window(window, [](ui::Window& open, ui::App&) { open.draw(); });
}

}  // namespace penloft::app::tour::pacing

namespace penloft::app::tour {

void stop_without_geometry(const ui::AsyncApp& app) {
    report::print("drive: stopped the window never laid the canvas out, so there is no geometry");
    // The line above is printed in either case; only quitting needs a live application.
    if (app.is_alive()) app.app().quit();
}

}  // namespace penloft::app::tour
