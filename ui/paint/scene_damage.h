// What a new scene changes of the last one, so that a window repaints only that: a caret blink or
// a typed character repaints its line, not the window. Pure; any thread.
#pragma once

#include <vector>

#include "ui/core/geometry.h"
#include "ui/paint/scene.h"

namespace ui {

// Where `primitive` may leave paint: its own extent (with room for blur, strokes and glyphs
// that reach past their origins) inside its content mask. Empty when it paints nothing.
Bounds painted_area(const Primitive& primitive);

// Areas outside which `before` and `after` paint the same pixels; none when the scenes are equal.
// Overlapping areas are merged, and past a handful they become their common bounds.
std::vector<Bounds> damaged_areas(const Scene& before, const Scene& after);

}  // namespace ui
