// Colours as hue, saturation, lightness and alpha, each in 0..1, the form views and themes give.
#pragma once

#include <cstdint>

namespace ui {

struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 0;
    friend bool operator==(const Hsla&, const Hsla&) = default;

    bool is_transparent() const { return a <= 0; }
    // Alpha multiplied by `factor`, clamped to 0..1.
    Hsla opacity(float factor) const;
    Rgba to_rgba() const;
};

inline Hsla hsla(float h, float s, float l, float a) {
    return {h, s, l, a};
}
// From 0xRRGGBB, opaque.
Hsla rgb(uint32_t hex);
// From 0xRRGGBBAA.
Hsla rgba(uint32_t hex);
Hsla to_hsla(Rgba rgba);
inline Hsla transparent_black() {
    return {0, 0, 0, 0};
}
inline Hsla black() {
    return {0, 0, 0, 1};
}
inline Hsla white() {
    return {0, 0, 1, 1};
}

}  // namespace ui
