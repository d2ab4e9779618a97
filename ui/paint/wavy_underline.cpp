#include "ui/paint/wavy_underline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {
namespace {

// Enough for a smooth curve at any scale a window uses.
constexpr int kStepsPerPeriod = 12;

}  // namespace

float wave_amplitude(const Underline& underline) {
    return std::max(underline.thickness, 1.0f);
}

float wave_period(const Underline& underline) {
    return wave_amplitude(underline) * 6;
}

Polyline wave_points(const Underline& underline, float from_x, float to_x) {
    const bool drawable = std::isfinite(underline.width) && std::isfinite(underline.thickness) &&
                          underline.width > 0 && underline.thickness > 0;
    if (!drawable) return {};
    const float start = std::max(from_x, underline.origin.x);
    const float end = std::min(to_x, underline.origin.x + underline.width);
    if (!(start < end)) return {};
    const float amplitude = wave_amplitude(underline);
    const float period = wave_period(underline);
    const float step = period / kStepsPerPeriod;
    const float centre = underline.origin.y + underline.thickness / 2;
    const auto at = [&](float x) {
        const float phase = (x - underline.origin.x) / period * 2 * std::numbers::pi_v<float>;
        return Point{x, centre - amplitude * std::sin(phase)};
    };
    Polyline points{at(start)};
    // Samples sit on the wave's own grid, so that scrolling does not shift its corners.
    const float first =
        underline.origin.x + std::floor((start - underline.origin.x) / step + 1) * step;
    const auto count = static_cast<size_t>(std::max(0.0f, std::ceil((end - first) / step)));
    points.reserve(count + 2);
    for (size_t i = 0; i < count; ++i) {
        const float x = first + static_cast<float>(i) * step;
        if (x < end) points.push_back(at(x));
    }
    points.push_back(at(end));
    return points;
}

}  // namespace ui
