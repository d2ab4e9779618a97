// Splits a path's outline into the polylines a stroke draws: one per subpath, or, with a dash
// pattern, one per dash. Pure; any thread.
#pragma once

#include <span>
#include <vector>

#include "ui/paint/scene.h"

namespace ui {

using Polyline = std::vector<Point>;

// `dash` alternates on and off lengths, starting on; an odd count is read twice over, so that on
// and off swap on the second reading. The pattern starts afresh at each move-to. A pattern
// without a positive total, with a negative or non-finite length, or so fine that the path would
// take over a million dashes, strokes solid.
std::vector<Polyline> stroke_polylines(std::span<const PathPrimitive::Vertex> vertices,
                                       std::span<const float> dash);

}  // namespace ui
