/*
 * Checks the geometry behind a bordered, rounded box: fitting corner radii to its sides, finding
 * the area and radii inside the border, and laying out border dashes. Each function is called
 * directly with plain numbers, including infinite, NaN and oversized ones.
 */
#include "ui/paint/quad_shape.h"

#include <limits>

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct RadiiCase {
    const char* name;
    Bounds bounds;
    Corners<float> radii;
    Corners<float> fitted;
};

TEST(QuadShape, RadiiFitTheBoxKeepingTheirProportions) {
    // One factor shrinks all four radii. On the side of 30, radii 20 and 40 need 60, so everything
    // halves to 10 and 20. Infinite radii cannot go through that factor, as 20 / infinity is 0 and
    // 0 * infinity is NaN.
    const RadiiCase cases[] = {
        {"small radii stay", {{0, 0}, {100, 50}}, {4, 8, 12, 16}, {4, 8, 12, 16}},
        {"pill", {{0, 0}, {100, 20}}, Corners<float>::all(100), Corners<float>::all(10)},
        {"one side too short", {{0, 0}, {30, 100}}, {20, 40, 0, 0}, {10, 20, 0, 0}},
        {"negative radius is square", {{0, 0}, {10, 10}}, {-3, 2, 2, 2}, {0, 2, 2, 2}},
        {"empty box", {{0, 0}, {0, 0}}, Corners<float>::all(4), Corners<float>::all(0)},
        {"infinite radii make a pill",
         {{0, 0}, {100, 20}},
         Corners<float>::all(kInfinity),
         Corners<float>::all(10)},
        {"NaN radius is square", {{0, 0}, {10, 10}}, {kNaN, 2, 2, 2}, {0, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitted_radii(c.bounds, c.radii), c.fitted) << c.name;
    }
}

TEST(QuadShape, TheInsideLiesWithinTheBorderAndNeverInverts) {
    const Bounds box{{10, 20}, {100, 50}};
    // Edges run top, right, bottom, left: the origin moves by 4 and 1, the width loses 2 + 4 and
    // the height 1 + 3.
    EXPECT_EQ(inner_bounds(box, {1, 2, 3, 4}), (Bounds{{14, 21}, {94, 46}}));
    EXPECT_TRUE(inner_bounds(box, Edges<float>::all(60)).is_empty());
    EXPECT_GE(inner_bounds(box, Edges<float>::all(60)).size.width, 0);
    // Each corner loses the wider of its two borders, stopping at 0: top left is 10 - max(4, 6) =
    // 4, bottom right 2 - 3 gives 0.
    EXPECT_EQ(inner_radii({10, 10, 2, 10}, {4, 1, 3, 6}), (Corners<float>{4, 6, 0, 4}));
}

TEST(QuadShape, BorderDashesRunClockwiseFromEachSidesStart) {
    const Bounds box{{0, 0}, {10, 7}};
    // Dashes of 4 with gaps of 2 on a 2-wide top; the left side has no width and no dashes.
    const auto dashes = border_dashes(box, {2, 1, 0, 0});
    // Dashes are twice the side's width and gaps once. The right side, 1 wide, has dashes at 0, 3
    // and 6, the last cut to 1 by the height of 7.
    std::vector<Bounds> expected{
        {{0, 0}, {4, 2}}, {{6, 0}, {4, 2}},                    // top
        {{9, 0}, {1, 2}}, {{9, 3}, {1, 2}}, {{9, 6}, {1, 1}},  // right
    };
    ASSERT_EQ(dashes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dashes[i].bounds, expected[i]) << i;
    }
}

}  // namespace
}  // namespace ui
