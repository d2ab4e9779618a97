/*
 * Samples a sine curve into points, with the amplitude taken from the thickness, the period from
 * the amplitude and the sampling step from the period, so a thicker underline gets longer
 * segments.
 */
#include "ui/paint/wavy_underline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

Polyline wave_points(const Underline& underline) {
    // An infinite or NaN size must stop here, since the step count below is cast to an integer.
    const bool drawable = std::isfinite(underline.width) && std::isfinite(underline.thickness) &&
                          underline.width > 0 && underline.thickness > 0;
    if (!drawable) return {};
    const float amplitude = wave_amplitude(underline);
    const float period = wave_period(underline);
    const float centre = underline.origin.y + underline.thickness / 2;
    const auto at = [&](float along) {
        const float phase = along / period * 2 * std::numbers::pi_v<float>;
        return Point{underline.origin.x + along, centre - amplitude * std::sin(phase)};
    };
    const float step = period / kStepsPerPeriod;
    // At thickness 1 the step is 0.5, so a width of 10.2 takes 21 steps, at 0 to 10, and the last
    // point closes the wave at exactly 10.2.
    const auto steps = static_cast<size_t>(std::ceil(underline.width / step));
    Polyline points;
    points.reserve(steps + 1);
    for (size_t i = 0; i < steps; ++i)
        points.push_back(at(static_cast<float>(i) * step));
    points.push_back(at(underline.width));
    return points;
}

}  // namespace ui
