// The wheel's step, shared by the elements that scroll under it. Main thread only.
#pragma once

#include "ui/element/scroll_handle.h"
#include "ui/window/input_event.h"

namespace ui {

// Pixels a wheel line scrolls.
inline constexpr float kPixelsPerLine = 20;

// Moves `scroll` by `wheel`, as far as its content allows; true when it moved.
bool scroll_by_wheel(ScrollHandle& scroll, const Wheel& wheel);

}  // namespace ui
