// What the examples' self-checks share: reading a rendered frame's pixels and telling colours
// apart within the rounding that antialiasing and blending leave.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ui/paint/color.h"
#include "ui/paint/scene.h"

namespace examples {

// The pixel at (x, y) as 0..255 channels; black outside the image.
inline ui::Rgba pixel_at(const ui::ImageData& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return {0, 0, 0, 0};
    const size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
    return {float(image.pixels[at]), float(image.pixels[at + 1]), float(image.pixels[at + 2]),
            float(image.pixels[at + 3])};
}

inline bool same_color(ui::Rgba pixel, ui::Hsla expected) {
    const ui::Rgba rgba = expected.to_rgba();
    auto near = [](float a, float b) {
        return std::abs(static_cast<long>(a) - std::lround(b * 255)) <= 8;
    };
    return near(pixel.r, rgba.r) && near(pixel.g, rgba.g) && near(pixel.b, rgba.b);
}

}  // namespace examples
