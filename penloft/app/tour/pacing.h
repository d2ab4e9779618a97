// The scripted run's pacing: a settle after each gesture (the pace, then two frames), a wait
// until the document view has laid itself out, the screenshot pause, a frame drawn at once, and
// the stop for a view that never lays out. Each wait suspends only the run's own task. Main
// thread only.
#pragma once

#include <chrono>
#include <string>

#include "ui/core/async_app.h"
#include "ui/core/entity.h"
#include "ui/core/task.h"
#include "ui/window/window_id.h"

namespace penloft::canvas::document {
class DocumentView;
}

namespace penloft::app::tour::pacing {

// 250 ms in a plain scripted run, 1.5 s with screenshots.
std::chrono::nanoseconds pace(bool shots);

// Waits the pace, then draws the window twice.
ui::Task<void> settle(std::chrono::nanoseconds pace, ui::WindowId window, ui::AsyncApp app);
// Waits the pace, then draws the first window, the second, and both again.
ui::Task<void> settle_window(std::chrono::nanoseconds pace, ui::WindowId first, ui::WindowId second,
                             ui::AsyncApp app);
// Draws a frame at a time, 16 ms apart, until the view's geometry shows a viewport and a drawn
// block: true then; false after 60 frames, with the line
// "drive: layout the canvas did not lay out in 60 frames".
ui::Task<bool> until_laid_out(ui::Entity<penloft::canvas::document::DocumentView> view,
                              ui::WindowId window, ui::AsyncApp app);
// In a screenshot run, "drive: shots  <label> — capture it now" and 10 s; otherwise nothing.
ui::Task<void> shot(std::string label, bool shots, ui::AsyncApp app);
// Lays the window out and paints one frame now; nothing when the window has gone.
void draw_now(ui::WindowId window, const ui::AsyncApp& app);
// Whether the view has published a layout with a viewport and at least one drawn block.
bool laid_out(const penloft::canvas::document::DocumentView& view);

}  // namespace penloft::app::tour::pacing

namespace penloft::app::tour {

// "drive: stopped the window never laid the canvas out, so there is no geometry", then quits.
void stop_without_geometry(const ui::AsyncApp& app);

}  // namespace penloft::app::tour
