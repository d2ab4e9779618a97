// The geometry of a quad's outline as painters need it: radii that fit the box, the edge of the
// area inside the border, and where a dashed border's dashes lie. Pure; any thread.
#pragma once

#include <vector>

#include "ui/paint/scene.h"

namespace ui {

// Negative and NaN radii become square; radii whose sum exceeds a side are scaled down together,
// keeping their proportions, so that neighbouring corners meet and never overlap.
Corners<float> fitted_radii(const Bounds& bounds, const Corners<float>& radii);

// The area inside the border. Empty (not inverted) when the border widths fill the box.
Bounds inner_bounds(const Bounds& bounds, const Edges<float>& widths);
// The inside's corners follow the outer ones, less the widths that meet there.
Corners<float> inner_radii(const Corners<float>& outer, const Edges<float>& widths);

// A dash of a dashed border: the part of one side's band it fills.
struct BorderDash {
    Bounds bounds;
    friend bool operator==(const BorderDash&, const BorderDash&) = default;
};
// Dashes twice as long as the side is wide, with gaps as long as it is wide, from each side's
// start (clockwise from the top left); sides of no width have none. A painter clips them to the
// border's shape, so that rounded corners stay round.
std::vector<BorderDash> border_dashes(const Bounds& bounds, const Edges<float>& widths);

}  // namespace ui
