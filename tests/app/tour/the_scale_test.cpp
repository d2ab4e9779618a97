// How the heading scale step measures each block: type by level, the air from the bottom of the
// block before, a block without lines, a number wider than its field.
#include "penloft/app/tour/steps/the_scale.h"

#include <gtest/gtest.h>

namespace PENLOFT_FILE_LOCAL {

using namespace penloft::app::tour;

TEST(TheScaleStep, MeasuresTheAirFromTheBottomOfTheBlockBefore) {
    const std::vector<the_scale::Block> blocks = {
        {.heading_level = 1, .row_height = 36, .top = 12, .lines = 1},
        {.heading_level = 0, .row_height = 28, .top = 60, .lines = 3},
        {.heading_level = 4, .row_height = 28, .top = 160, .lines = 0},
        {.heading_level = 2, .row_height = 32, .top = 12345, .lines = 1},
    };
    const std::vector<std::string> expected = {
        "drive: scale  h1    30px type on 36px rows ·  12px of air above it · top   12",
        "drive: scale  prose 18px type on 28px rows ·  12px of air above it · top   60",
        "drive: scale  h4    18px type on 28px rows ·  16px of air above it · top  160",
        "drive: scale  h2    24px type on 32px rows · 12157px of air above it · top 12345",
    };
    EXPECT_EQ(the_scale::scale_lines(blocks, 18), expected);
}

}  // namespace PENLOFT_FILE_LOCAL
