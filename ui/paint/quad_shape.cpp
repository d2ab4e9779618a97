/*
 * Works out a quad's outline from plain numbers: corner radii that fit, the box and radii inside
 * the border, and the rectangles of a dashed border. No state is kept between calls. border_dashes
 * treats each side as a two-point path, lets stroke_polylines cut it, and widens the pieces back
 * into rectangles.
 */
#include "ui/paint/quad_shape.h"

#include <algorithm>
#include <cmath>

#include "ui/paint/dash_pattern.h"

namespace ui {

Corners<float> fitted_radii(const Bounds& bounds, const Corners<float>& radii) {
    const float width = std::max(bounds.size.width, 0.0f);
    const float height = std::max(bounds.size.height, 0.0f);
    // No corner can use more than the longer side; capping first keeps infinite radii finite.
    const auto sane = [longest = std::max(width, height)](float radius) {
        return std::isnan(radius) ? 0.0f : std::clamp(radius, 0.0f, longest);
    };
    Corners<float> fitted{sane(radii.top_left), sane(radii.top_right), sane(radii.bottom_right),
                          sane(radii.bottom_left)};
    // One scale serves all four corners, set by the tightest side: in a 100 by 40 box, radii of 30
    // sum to 60, which fits 100 but not 40, so the scale is 2/3 and each radius becomes 20.
    float scale = 1;
    const auto fit = [&scale](float side, float sum) {
        if (sum > side) scale = std::min(scale, side / sum);
    };
    fit(width, fitted.top_left + fitted.top_right);
    fit(width, fitted.bottom_left + fitted.bottom_right);
    fit(height, fitted.top_left + fitted.bottom_left);
    fit(height, fitted.top_right + fitted.bottom_right);
    if (scale < 1) {
        fitted = {fitted.top_left * scale, fitted.top_right * scale, fitted.bottom_right * scale,
                  fitted.bottom_left * scale};
    }
    return fitted;
}

Bounds inner_bounds(const Bounds& bounds, const Edges<float>& widths) {
    // Widths of 6 and 6 in a box 10 wide give 0, not -2; the origin still moves in by the left and
    // top widths.
    const float width = std::max(0.0f, bounds.size.width - widths.left - widths.right);
    const float height = std::max(0.0f, bounds.size.height - widths.top - widths.bottom);
    return {{bounds.origin.x + widths.left, bounds.origin.y + widths.top}, {width, height}};
}

Corners<float> inner_radii(const Corners<float>& outer, const Edges<float>& widths) {
    const auto less = [](float radius, float a, float b) {
        // The wider of the two borders that meet counts: radius 10 with widths 2 and 4 leaves 6,
        // and a border as wide as the radius leaves a square corner.
        return std::max(0.0f, radius - std::max(a, b));
    };
    return {less(outer.top_left, widths.top, widths.left),
            less(outer.top_right, widths.top, widths.right),
            less(outer.bottom_right, widths.bottom, widths.right),
            less(outer.bottom_left, widths.bottom, widths.left)};
}

std::vector<BorderDash> border_dashes(const Bounds& bounds, const Edges<float>& widths) {
    std::vector<BorderDash> dashes;
    // Each side's band runs along its centre line, from its start corner to its end corner.
    const auto side = [&](float width, Point from, Point to) {
        if (!(width > 0)) return;
        // A side 2 wide and 10 long gets dashes at 0..4 and 6..10.
        const float dash[] = {2 * width, width};
        const PathPrimitive::Vertex line[] = {{from, true}, {to, false}};
        for (const Polyline& piece : stroke_polylines(line, dash)) {
            const Point a = piece.front();
            const Point b = piece.back();
            const float half = width / 2;
            // The bottom and left sides run backwards, so a may lie past b; the minimum here and
            // the absolute difference below keep the rectangle from inverting.
            const float left = std::min(a.x, b.x);
            const float top = std::min(a.y, b.y);
            if (a.y == b.y) {
                dashes.push_back({{{left, top - half}, {std::abs(b.x - a.x), width}}});
            } else {
                dashes.push_back({{{left - half, top}, {width, std::abs(b.y - a.y)}}});
            }
        }
    };
    const float l = bounds.left();
    const float t = bounds.top();
    const float r = bounds.right();
    const float b = bounds.bottom();
    side(widths.top, {l, t + widths.top / 2}, {r, t + widths.top / 2});
    side(widths.right, {r - widths.right / 2, t}, {r - widths.right / 2, b});
    side(widths.bottom, {r, b - widths.bottom / 2}, {l, b - widths.bottom / 2});
    side(widths.left, {l + widths.left / 2, b}, {l + widths.left / 2, t});
    return dashes;
}

}  // namespace ui
