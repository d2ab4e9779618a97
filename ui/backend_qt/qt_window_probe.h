// Running Qt's event loop by hand and reading a window as the display shows it, for self-tests
// and benchmarks that drive real windows without seeing Qt. Main thread only, with the Qt
// platform made.
#pragma once

#include <chrono>
#include <optional>

#include "ui/core/geometry.h"
#include "ui/paint/scene.h"
#include "ui/window/platform_window.h"

namespace ui::backend_qt {

// Handles the events Qt has queued, and returns.
void process_events();
// Handles events as they come for `duration`.
void process_events_for(std::chrono::milliseconds duration);

// The pixels of `area` (logical pixels from the window's top left) as the display shows them
// (under X11, the server's copy; offscreen, the window's backing store), as plain RGBA rows
// (premultiplied); none while the window shows nothing.
std::optional<ImageData> shown_pixels(PlatformWindow& window, Bounds area);

}  // namespace ui::backend_qt
