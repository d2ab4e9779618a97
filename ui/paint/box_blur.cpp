#include "ui/paint/box_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {
namespace {

constexpr int kPasses = 3;

// One pass along a line of `count` values `step` apart, through a running sum.
void blur_line(uint8_t* line, int count, int step, int radius, std::vector<uint8_t>& scratch) {
    scratch.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        scratch[static_cast<size_t>(i)] = line[i * step];
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int i = 0; i <= std::min(radius, count - 1); ++i)
        sum += scratch[static_cast<size_t>(i)];
    for (int i = 0; i < count; ++i) {
        line[i * step] = static_cast<uint8_t>((sum + window / 2) / window);
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        if (entering < count) sum += scratch[static_cast<size_t>(entering)];
        if (leaving >= 0) sum -= scratch[static_cast<size_t>(leaving)];
    }
}

}  // namespace

int box_radius_for(float blur_radius) {
    if (!(blur_radius > 0)) return 0;
    // The blur radius reads as twice a Gaussian's deviation; three boxes of radius r deviate by
    // about r.
    return std::max(1, static_cast<int>(std::lround(blur_radius / 2)));
}

void box_blur(std::span<uint8_t> alpha, int width, int height, int stride, int radius) {
    if (radius <= 0 || width <= 0 || height <= 0) return;
    std::vector<uint8_t> scratch;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int y = 0; y < height; ++y)
            blur_line(alpha.data() + static_cast<size_t>(y) * stride, width, 1, radius, scratch);
        for (int x = 0; x < width; ++x)
            blur_line(alpha.data() + x, height, stride, radius, scratch);
    }
}

}  // namespace ui
