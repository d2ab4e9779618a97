// The direction kit components lay out or move along: horizontal (side by side, left to right)
// or vertical (stacked, top to bottom). Plain values.
#pragma once

#include "ui/core/geometry.h"

namespace ui {

enum class Axis { horizontal, vertical };

inline float along(Axis axis, Point point) {
    return axis == Axis::horizontal ? point.x : point.y;
}
inline float along(Axis axis, Size size) {
    return axis == Axis::horizontal ? size.width : size.height;
}

}  // namespace ui
