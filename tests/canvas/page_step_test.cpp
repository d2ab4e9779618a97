/*
 * Checks the number of lines a page step moves for a given view height and line height, including
 * heights and lines that make no sense.
 */
#include <limits>

#include <gtest/gtest.h>

#include "penloft/canvas/document/view_actions.h"

namespace penloft::canvas::document {
namespace PENLOFT_FILE_LOCAL {

TEST(PageStep, IsTheLinesShownLessOneAndAtLeastOne) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // 855 / 28 is 30.5, cut to 30 whole lines, less one gives 29. An infinite or huge quotient
    // stops at the largest `int64_t` before the one is taken off, and NaN gives 1.
    const struct {
        float height;
        float line;
        int64_t step;
    } cases[] = {
        {840, 28, 29},
        {855, 28, 29},
        {42, 28, 1},
        {28, 28, 1},
        {56, 28, 1},
        {0, 28, 1},
        {-100, 28, 1},
        {100, 0, std::numeric_limits<int64_t>::max() - 1},
        {kNan, 28, 1},
        {100, kNan, 1},
        {kInfinity, 28, std::numeric_limits<int64_t>::max() - 1},
        {1e30f, 1, std::numeric_limits<int64_t>::max() - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page_step(c.height, c.line), c.step) << c.height << " / " << c.line;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::document
