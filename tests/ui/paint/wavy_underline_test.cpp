#include "ui/paint/wavy_underline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace ui {
namespace {

Underline wave(Point origin, float width, float thickness) {
    return {.origin = origin,
            .width = width,
            .thickness = thickness,
            .color = black(),
            .wavy = true,
            .mask = {}};
}

constexpr float kEverywhere = 1e9f;

TEST(WavyUnderline, SwingsAboutItsCentreLineAcrossItsWholeWidth) {
    for (const float thickness : {0.5f, 1.0f, 2.0f}) {
        const Underline underline = wave({10, 20}, 50, thickness);
        const Polyline points = wave_points(underline, -kEverywhere, kEverywhere);
        ASSERT_GE(points.size(), 2u);
        EXPECT_FLOAT_EQ(points.front().x, 10);
        EXPECT_FLOAT_EQ(points.back().x, 60);
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                                   [](Point a, Point b) { return a.x < b.x; }));
        const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                     [](Point a, Point b) { return a.y < b.y; });
        const float centre = 20 + thickness / 2;
        const float amplitude = wave_amplitude(underline);
        EXPECT_NEAR(centre - low->y, amplitude, 1e-3) << thickness;
        EXPECT_NEAR(high->y - centre, amplitude, 1e-3) << thickness;
        EXPECT_GE(amplitude, 1.0f) << "thin waves still show";
    }
}

TEST(WavyUnderline, APartKeepsThePhaseOfTheWholeWave) {
    const Underline underline = wave({0, 0}, 100, 1);
    const Polyline whole = wave_points(underline, -kEverywhere, kEverywhere);
    const Polyline part = wave_points(underline, 33.3f, 40);
    ASSERT_GE(part.size(), 2u);
    EXPECT_FLOAT_EQ(part.front().x, 33.3f);
    EXPECT_FLOAT_EQ(part.back().x, 40);
    int shared = 0;
    for (const Point& point : part) {
        const auto same = std::find_if(whole.begin(), whole.end(),
                                       [&](Point p) { return std::abs(p.x - point.x) < 1e-3f; });
        if (same == whole.end()) continue;
        ++shared;
        EXPECT_NEAR(same->y, point.y, 1e-3) << point.x;
    }
    EXPECT_GT(shared, 4) << "the part samples the whole wave's own points";
    EXPECT_LT(part.size(), whole.size() / 4) << "only the visible part is sampled";
}

TEST(WavyUnderline, NothingToDrawGivesNoPoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(wave_points(wave({0, 0}, 0, 1), -kEverywhere, kEverywhere).empty());
    EXPECT_TRUE(wave_points(wave({0, 0}, -5, 1), -kEverywhere, kEverywhere).empty());
    EXPECT_TRUE(wave_points(wave({0, 0}, 10, 0), -kEverywhere, kEverywhere).empty());
    EXPECT_TRUE(wave_points(wave({0, 0}, nan, 1), -kEverywhere, kEverywhere).empty());
    EXPECT_TRUE(wave_points(wave({0, 0}, 10, 1), 20, 30).empty()) << "range past its end";
    EXPECT_TRUE(wave_points(wave({0, 0}, 10, 1), 5, 5).empty()) << "empty range";
}

}  // namespace
}  // namespace ui
