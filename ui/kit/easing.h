// Easing curves: a cubic Bézier from (0, 0) to (1, 1) through two control points, as animated
// values follow them. Plain values.
#pragma once

namespace ui {

struct CubicBezier {
    float x1 = 0;
    float y1 = 0;
    float x2 = 1;
    float y2 = 1;

    // The curve's height where its x is `progress` (clamped to 0..1).
    float at(float progress) const;
};

inline constexpr CubicBezier kLinear{0, 0, 1, 1};
inline constexpr CubicBezier kEaseIn{0.42f, 0, 1, 1};
inline constexpr CubicBezier kEaseOut{0, 0, 0.58f, 1};
inline constexpr CubicBezier kEaseInOut{0.42f, 0, 0.58f, 1};

}  // namespace ui
