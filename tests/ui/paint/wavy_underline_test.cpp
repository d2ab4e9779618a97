/*
 * Checks the points that wave_points makes for a wavy underline. They must run in x order from the
 * origin across the full width and swing equally far above and below the middle of the stroke, at
 * least a pixel each way. A width that is zero, negative or not a number, or a thickness of zero,
 * must give no points.
 */
#include "ui/paint/wavy_underline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

Underline wave(Point origin, float width, float thickness) {
    return {.origin = origin,
            .width = width,
            .thickness = thickness,
            .color = black(),
            .wavy = true,
            .mask = {}};
}

TEST(WavyUnderline, SwingsAboutItsCentreLineAcrossItsWholeWidth) {
    for (const float thickness : {0.5f, 1.0f, 2.0f}) {
        const Underline underline = wave({10, 20}, 50, thickness);
        const Polyline points = wave_points(underline);
        ASSERT_GE(points.size(), 2u);
        EXPECT_FLOAT_EQ(points.front().x, 10);
        EXPECT_FLOAT_EQ(points.back().x, 60);
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                                   [](Point a, Point b) { return a.x < b.x; }));
        const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                     [](Point a, Point b) { return a.y < b.y; });
        // The origin's y is the top of the stroke, so at thickness 2 the wave swings about 21.
        const float centre = 20 + thickness / 2;
        const float amplitude = wave_amplitude(underline);
        EXPECT_NEAR(centre - low->y, amplitude, 1e-3) << thickness;
        EXPECT_NEAR(high->y - centre, amplitude, 1e-3) << thickness;
        EXPECT_GE(amplitude, 1.0f) << "thin waves still show";
    }
}

TEST(WavyUnderline, NothingToDrawGivesNoPoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(wave_points(wave({0, 0}, 0, 1)).empty());
    EXPECT_TRUE(wave_points(wave({0, 0}, -5, 1)).empty());
    EXPECT_TRUE(wave_points(wave({0, 0}, 10, 0)).empty());
    // NaN compares false with everything, so a check written as width <= 0 would let it through.
    EXPECT_TRUE(wave_points(wave({0, 0}, nan, 1)).empty());
}

}  // namespace
}  // namespace ui
