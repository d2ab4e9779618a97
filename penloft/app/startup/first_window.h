// The first window: opened with the first document in the kit's Root, 1100 by 760 centred and
// moved 36 pixels right and down for each window already open; a scripted run shows it without
// taking the keyboard. Main thread only.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "penloft/app/startup/first_document.h"
#include "ui/core/geometry.h"
#include "ui/window/window_id.h"

namespace ui {
class App;
}

namespace penloft::app::startup {

inline constexpr ui::Size kFirstWindowSize{1100, 760};
inline constexpr float kCascadeStep = 36;

// The bounds for a window opened when `open_windows` are open already.
ui::Bounds first_window_bounds(ui::Bounds display, size_t open_windows);

// The window's id, or the text of what stopped it opening.
std::expected<ui::WindowId, std::string> open_first_window(ui::App& app, FirstDocument first,
                                                           bool scripted);

}  // namespace penloft::app::startup
