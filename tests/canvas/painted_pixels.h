// A window's frame painted to a picture file and read back as plain colours, for the canvas
// tests that look at pixels without seeing Qt.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <ostream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/picture_path.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/paint/color.h"
#include "ui/paint/scene.h"

namespace penloft::canvas::testing {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

inline std::ostream& operator<<(std::ostream& out, Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r & 0xff, colour.g & 0xff, colour.b & 0xff);
    return out << text;
}

// Writes `scene` to the picture `name`, says where, and hands back its pixels; none when the
// scene gives no pixels.
inline std::optional<ui::ImageData> painted_picture(const ui::Scene& scene, ui::Size size,
                                                    const ui::backend_qt::GlyphFontSource* fonts,
                                                    const std::string& name) {
    const auto path = penloft::test_pictures::picture_path(name);
    EXPECT_TRUE(ui::backend_qt::render_scene_png(scene, size, 1, path.string(), fonts).has_value());
    std::cout << "painted " << path.string() << "\n";
    return ui::backend_qt::render_scene_pixels(scene, size, 1, fonts);
}

// `colour` painted over `over`.
inline Rgb rgb_of(ui::Hsla colour, ui::Hsla over) {
    const ui::Rgba top = colour.to_rgba();
    const ui::Rgba bottom = over.to_rgba();
    const auto mix = [&](float a, float b) { return int(std::lround((a * top.a + b * (1 - top.a)) * 255)); };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
}

// The largest channel difference of two colours.
inline int distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

inline bool near(Rgb a, Rgb b, int tolerance = 3) { return distance(a, b) <= tolerance; }

// The colour at (x, y) of a picture over an opaque background, where premultiplied is plain;
// black outside it.
inline Rgb pixel(const ui::ImageData& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return {};
    const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// The largest channel difference of the pixel in `area` nearest to `colour`.
inline int nearest_distance(const ui::ImageData& image, ui::Bounds area, Rgb colour) {
    int best = 255;
    for (int y = int(area.top()); y < int(std::ceil(area.bottom())); ++y) {
        for (int x = int(area.left()); x < int(std::ceil(area.right())); ++x)
            best = std::min(best, distance(pixel(image, x, y), colour));
    }
    return best;
}

}  // namespace penloft::canvas::testing
