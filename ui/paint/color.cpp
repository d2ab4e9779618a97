/*
 * Converts colours between HSL and RGB; hex input is unpacked to Rgba and goes through to_hsla,
 * with alpha carried over unchanged.
 */
#include "ui/paint/color.h"

#include <algorithm>
#include <cmath>

namespace ui {

Hsla Hsla::opacity(float factor) const {
    return {h, s, l, std::clamp(a * factor, 0.0f, 1.0f)};
}

namespace {

float hue_channel(float p, float q, float t) {
    // For a hue in 0..1, the hue plus or minus a third lies in -1/3..4/3, so one turn at most
    // brings it back into range.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

}  // namespace

Rgba Hsla::to_rgba() const {
    if (s <= 0) return {l, l, l, a};
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    return {hue_channel(p, q, h + 1.0f / 3), hue_channel(p, q, h), hue_channel(p, q, h - 1.0f / 3),
            a};
}

Hsla to_hsla(Rgba c) {
    const float max = std::max({c.r, c.g, c.b});
    const float min = std::min({c.r, c.g, c.b});
    const float l = (max + min) / 2;
    // A grey has no hue, and d below would be a zero divisor.
    if (max == min) return {0, 0, l, c.a};
    const float d = max - min;
    const float s = l > 0.5f ? d / (2 - max - min) : d / (max + min);
    float h;
    if (max == c.r) {
        // Red tops the hues on both sides of 0: magenta (1, 0, 1) gives -1 + 6 = 5, so h is 5/6
        // rather than negative.
        h = (c.g - c.b) / d + (c.g < c.b ? 6 : 0);
    } else if (max == c.g) {
        h = (c.b - c.r) / d + 2;
    } else {
        h = (c.r - c.g) / d + 4;
    }
    return {h / 6, s, l, c.a};
}

Hsla rgba(uint32_t hex) {
    const auto channel = [hex](int shift) {
        return static_cast<float>((hex >> shift) & 0xff) / 255;
    };
    return to_hsla({channel(24), channel(16), channel(8), channel(0)});
}

Hsla rgb(uint32_t hex) {
    return rgba((hex << 8) | 0xff);
}

}  // namespace ui
