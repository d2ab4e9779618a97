#include "ui/kit/easing.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// One coordinate of the curve at parameter t, its ends at 0 and 1.
float coordinate(float p1, float p2, float t) {
    const float u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

}  // namespace

float CubicBezier::at(float progress) const {
    const float x = std::clamp(progress, 0.0f, 1.0f);
    if (x <= 0 || x >= 1) return x;
    // x(t) rises monotonically for control points within 0..1, so halving finds t to well under
    // a pixel's worth in 24 steps, with none of Newton's trouble at flat spots.
    float low = 0;
    float high = 1;
    for (int step = 0; step < 24; ++step) {
        const float mid = (low + high) / 2;
        if (coordinate(x1, x2, mid) < x) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return coordinate(y1, y2, (low + high) / 2);
}

}  // namespace ui
