/*
 * Checks an alpha blur and the helper that picks its box radius. A small mask with padded rows is
 * blurred in place, then probed at chosen pixels for spread, symmetry and a conserved total.
 * Further tests cover a zero radius, a radius larger than the mask, and how the radius is rounded.
 */
#include "ui/paint/box_blur.h"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

// A square of opaque alpha in the middle of a clear mask, rows padded past the width.
struct Mask {
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;
    static constexpr int kStride = 48;
    std::vector<uint8_t> alpha = std::vector<uint8_t>(kStride * kHeight, 0);

    Mask() {
        for (int y = 10; y < 20; ++y)
            for (int x = 15; x < 25; ++x)
                at(x, y) = 255;
    }
    uint8_t& at(int x, int y) { return alpha[static_cast<size_t>(y * kStride + x)]; }
    int sum() const { return std::accumulate(alpha.begin(), alpha.end(), 0); }
};

TEST(BoxBlur, SoftensEdgesSymmetricallyAndKeepsTheAmountOfAlpha) {
    Mask mask;
    const int before = mask.sum();
    box_blur(mask.alpha, Mask::kWidth, Mask::kHeight, Mask::kStride, 2);
    // The square starts at x 15, so this pixel is three columns out. One pass of radius 2 would
    // reach only x 13, so the blur must run more than once.
    EXPECT_GT(mask.at(12, 15), 0) << "the blur spreads outward";
    EXPECT_LT(mask.at(15, 15), 255) << "the edge softens";
    EXPECT_GT(mask.at(19, 15), mask.at(15, 15)) << "darker towards the middle";
    EXPECT_EQ(mask.at(14, 15), mask.at(25, 15)) << "left and right alike";
    EXPECT_EQ(mask.at(20, 9), mask.at(20, 20)) << "top and bottom alike";
    EXPECT_EQ(mask.at(2, 2), 0) << "far off stays clear";
    // The total starts at 100 * 255 = 25500, which leaves a slack of 510.
    EXPECT_NEAR(mask.sum(), before, before / 50) << "rounding aside, alpha is moved, not made";
    for (int y = 0; y < Mask::kHeight; ++y)
        for (int x = Mask::kWidth; x < Mask::kStride; ++x)
            EXPECT_EQ(mask.at(x, y), 0) << "row padding untouched";
}

TEST(BoxBlur, ARadiusOfZeroLeavesTheMaskAsItIs) {
    Mask mask;
    const auto before = mask.alpha;
    box_blur(mask.alpha, Mask::kWidth, Mask::kHeight, Mask::kStride, 0);
    EXPECT_EQ(mask.alpha, before);
}

TEST(BoxBlur, ARadiusWiderThanTheMaskStaysInside) {
    // Two rows of two, the right column opaque; radius 10 reaches past every edge.
    std::vector<uint8_t> alpha{0, 255, 0, 255};
    box_blur(alpha, 2, 2, 2, 10);
    for (const uint8_t value : alpha)
        EXPECT_LT(value, 255);
}

TEST(BoxBlur, RadiusFollowsTheBlurRadius) {
    EXPECT_EQ(box_radius_for(0), 0);
    EXPECT_EQ(box_radius_for(-2), 0);
    // Half of 0.5 is 0.25, yet a small positive blur must still get a radius of 1.
    EXPECT_EQ(box_radius_for(0.5f), 1);
    EXPECT_EQ(box_radius_for(6), 3);
    EXPECT_EQ(box_radius_for(20), 10);
}

}  // namespace
}  // namespace ui
