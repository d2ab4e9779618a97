/*
 * Adds a wheel step to the offset, lines turned into pixels first, then reads it back to tell
 * movement.
 */
#include "ui/element/wheel_scroll.h"

namespace ui {

bool scroll_by_wheel(ScrollHandle& scroll, const Wheel& wheel) {
    const float unit = wheel.delta.in_pixels ? 1 : kPixelsPerLine;
    const Point before = scroll.offset();
    scroll.set_offset({before.x + wheel.delta.x * unit, before.y + wheel.delta.y * unit});
    return scroll.offset() != before;
}

}  // namespace ui
