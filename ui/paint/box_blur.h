// Softens an 8-bit alpha mask, as shadows need: three box passes each way come close to a
// Gaussian blur at a fraction of its cost. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>

namespace ui {

// The box radius, in pixels, whose three passes blur as far as `blur_radius` reaches.
int box_radius_for(float blur_radius);

// Blurs `alpha` in place: `width` x `height` values, `stride` bytes from one row to the next.
// Values past the mask's edges count as zero. Requires `alpha` to hold `height` rows.
void box_blur(std::span<uint8_t> alpha, int width, int height, int stride, int radius);

}  // namespace ui
