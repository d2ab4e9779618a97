// What the headings step says of the caret's block: its level, type and the air above it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "penloft/app/tour/steps/headings.h"

namespace penloft::app::tour {
namespace PENLOFT_FILE_LOCAL {

// Checks the sentence the headings step prints by laying out blocks by hand and asking
// heading_text about one level at a time. This helper builds a block from its top, row count and
// row height; a level above 0 makes it a heading. The order of the blocks matters, since the air
// is measured from the bottom of the block before.
penloft::canvas::BlockLayout block(float top, size_t rows, float row_height, uint8_t level = 0) {
    penloft::canvas::BlockLayout laid;
    laid.top = top;
    laid.kind = level > 0 ? 1 : 0;
    laid.level = level;
    laid.shape.line_height = row_height;
    laid.shape.lines = std::vector<penloft::canvas::VisualLine>(rows);
    return laid;
}

TEST(HeadingsStep, TellsTheLevelItsTypeAndTheAirAboveTheFirstHeadingOfIt) {
    // Level 2 starts at 190 and the block above ends at 100 + 2 × 28 = 156, which leaves 34px.
    // Level 5 starts at 300 and the block above has no rows but is taken as one, so 300 - (260 +
    // 28) = 12px.
    const std::vector<penloft::canvas::BlockLayout> drawn{block(40, 1, 36, 1), block(100, 2, 28),
                                                 block(190, 1, 32, 2), block(260, 0, 28),
                                                 block(300, 1, 28, 5)};
    const struct {
        const char* name;
        std::optional<uint8_t> level;
        const char* text;
    } cases[] = {
        {"a paragraph", std::nullopt, "a paragraph, at the body size"},
        {"the first block's air is its top", 1, "heading 1 · 30px type on 36px rows ·  40px of air above it"},
        {"the air below the block above", 2, "heading 2 · 24px type on 32px rows ·  34px of air above it"},
        {"a block without rows counts one", 5, "heading 5 · 18px type on 28px rows ·  12px of air above it"},
        {"a level not drawn", 3, "heading 3 · the canvas has not drawn it"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(headings::heading_text(c.level, drawn, 18, 28), c.text) << c.name;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::tour
