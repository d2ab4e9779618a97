#include <gtest/gtest.h>

#include "penloft/canvas/blocks.h"
#include "tests/canvas/canvas_fixture.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::block_id;
using testing::make_text;

constexpr float kLineHeight = 20;

// Blocks of 10-px characters wrapped at `wrap` px, 8 px apart.
class BlocksTest : public ::testing::Test {
protected:
    PlacedBlocks lay_out(const std::vector<std::string>& paragraphs, float wrap = 100) {
        text_ = make_text(paragraphs);
        shapes_.clear();
        for (auto& block : text_.blocks) {
            block.space_above = block.start == 0 ? 0 : 8;
            auto shape = fake_.shape(text_.text.substr(block.start, block.end - block.start), wrap);
            shapes_.push_back(BlockShape::from_shape(shape, kLineHeight));
        }
        return blocks::place(text_.blocks, shapes_, {});
    }

    testing::FakeText fake_;
    shared::DocumentText text_;
    std::vector<BlockShape> shapes_;
};

// A column is placed again for every frame: the placed blocks read their shapes' lines where
// they stand, so that placing costs a count per block rather than a copy of its lines.
TEST_F(BlocksTest, PlacedBlocksShareTheirShapesLines) {
    const auto placed = lay_out({"one", "two words wrap here"});
    ASSERT_EQ(placed.blocks.size(), shapes_.size());
    for (size_t i = 0; i < shapes_.size(); ++i) {
        EXPECT_EQ(placed.blocks[i].shape.lines, shapes_[i].lines);
        EXPECT_EQ(placed.blocks[i].shape.lines.begin(), shapes_[i].lines.begin()) << "block " << i;
    }
}

TEST_F(BlocksTest, PlaceStacksBlocksWithTheirSpaceAndAlignedHeights) {
    auto placed = lay_out({"one", "two words wrap here", ""});
    ASSERT_EQ(placed.blocks.size(), 3u);
    EXPECT_EQ(placed.blocks[0].top, 0);
    EXPECT_EQ(placed.blocks[1].top, 28);
    EXPECT_EQ(placed.blocks[1].shape.lines.size(), 2u);
    EXPECT_EQ(placed.blocks[2].top, 28 + 40 + 8);
    EXPECT_EQ(placed.height, 28 + 40 + 8 + 20);

    AlignedHeights aligned{{block_id(0), 50}};
    auto with_alignment = blocks::place(text_.blocks, shapes_, aligned);
    EXPECT_EQ(with_alignment.blocks[0].aligned_height, 50);
    EXPECT_EQ(with_alignment.blocks[1].top, 58);
    // Fewer shapes than blocks place only the paired ones.
    EXPECT_EQ(blocks::place(text_.blocks, std::span(shapes_).first(1), {}).blocks.size(), 1u);
}

void expect_same_placement(const PlacedBlocks& got, const PlacedBlocks& want, const std::string& label) {
    ASSERT_EQ(got.blocks.size(), want.blocks.size()) << label;
    EXPECT_EQ(got.height, want.height) << label;
    for (size_t i = 0; i < want.blocks.size(); ++i) {
        const BlockLayout& a = got.blocks[i];
        const BlockLayout& b = want.blocks[i];
        EXPECT_EQ(std::pair(a.start, a.end), std::pair(b.start, b.end)) << label << " block " << i;
        EXPECT_EQ(a.shape.shape, b.shape.shape) << label << " block " << i;
        EXPECT_EQ(a.shape.lines, b.shape.lines) << label << " block " << i;
        EXPECT_EQ(a.shape.left, b.shape.left) << label << " block " << i;
        EXPECT_EQ(a.top, b.top) << label << " block " << i;
        EXPECT_EQ(a.aligned_height, b.aligned_height) << label << " block " << i;
    }
}

// A column is stacked again in the room of its last placement after a few of its blocks are
// shaped: whatever that placement held, the answer is a fresh placement's.
TEST_F(BlocksTest, PlacingIntoAnEarlierPlacementAnswersAFreshOne) {
    const std::vector<std::string> paragraphs{"one", "two words wrap here", "", "three"};
    const struct {
        std::string label;
        // Else the earlier placement holds the very shapes placed now.
        bool reshaped;
        size_t earlier_blocks;
        AlignedHeights earlier_aligned;
        float earlier_wrap;
        AlignedHeights aligned;
    } cases[] = {
        {"the same shapes", false, 4, {}, 100, {}},
        {"the same shapes, aligned before", false, 4, {{block_id(0), 50}, {block_id(2), 90}}, 100, {}},
        {"the same shapes, aligned now", false, 4, {}, 100, {{block_id(1), 70}}},
        {"shaped again", true, 4, {}, 100, {}},
        {"wrapped narrower before", true, 4, {}, 40, {}},
        {"fewer blocks before", true, 2, {}, 100, {}},
        {"more blocks before", true, 6, {{block_id(5), 30}}, 100, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> earlier_paragraphs(paragraphs);
        earlier_paragraphs.resize(c.earlier_blocks, "more");
        lay_out(c.reshaped ? earlier_paragraphs : paragraphs, c.earlier_wrap);
        PlacedBlocks placed = blocks::place(text_.blocks, shapes_, c.earlier_aligned);
        if (c.reshaped) lay_out(paragraphs);
        blocks::place_into(placed, text_.blocks, shapes_, c.aligned);
        expect_same_placement(placed, blocks::place(text_.blocks, shapes_, c.aligned), c.label);
    }
}

TEST(AlignedHeights, ANodeInBothColumnsTakesItsLargestWholeHeight) {
    testing::FakeText fake;
    const auto main = make_text({"shared", "main only"});
    const auto second = make_text({"shared"});
    auto shape = fake.shape("x");
    BlockShape short_block = BlockShape::from_shape(shape, 28);
    BlockShape tall_block = BlockShape::from_shape(shape, 84.5f);
    const std::vector<BlockShape> main_shapes{short_block, short_block};
    const std::vector<BlockShape> second_shapes{tall_block};
    const auto heights = blocks::aligned_heights(main.blocks, main_shapes, second.blocks, second_shapes);
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_EQ(heights.at(block_id(0)), 85);
    EXPECT_FALSE(heights.contains(block_id(1)));
}

TEST_F(BlocksTest, CaretPointsFollowTheirSideOfAWrap) {
    // "aaaa bbbb" wraps at byte 5 of the second block, which starts at byte 4.
    auto placed = lay_out({"abc", "aaaa bbbb"}, 50);
    ASSERT_EQ(placed.blocks[1].shape.lines.size(), 2u);
    const auto& b = placed.blocks;
    const struct {
        const char* name;
        uint64_t offset;
        bool at_line_start;
        ui::Point expected;
    } cases[] = {
        {"wrap with the next line", 9, true, {0, 28 + 20}},
        {"wrap at the end of the line", 9, false, {50, 28}},
        {"a block's start is always its first line", 4, false, {0, 28}},
        {"inside the first block", 2, false, {20, 0}},
        {"past the end", 99, false, {40, 48}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blocks::caret_point(b, c.offset, c.at_line_start), c.expected) << c.name;
    }
}

TEST_F(BlocksTest, CaretPointsOfEmptyColumnsAndLinelessBlocksStayAtTheirOrigins) {
    EXPECT_EQ(blocks::caret_point({}, 5, true), (ui::Point{0, 0}));
    auto placed = lay_out({"abc", "def"});
    placed.blocks[1].shape.lines.clear();
    EXPECT_EQ(blocks::caret_point(placed.blocks, 5, false), (ui::Point{0, 28}));
    // It still takes one line of room.
    EXPECT_EQ(placed.blocks[1].own_height(), kLineHeight);
}

// Offsets in blocks are bytes; a caret is placed by characters through the offset table.
TEST_F(BlocksTest, CaretsOfCharactersLandOnTheirBytes) {
    // A combining accent, an emoji and Hebrew letters: 10 px per code point.
    const std::string text = "e\u0301 \U0001F600 \u05E9\u05DC";
    auto placed = lay_out({text}, 1000);
    const struct {
        uint64_t chars;
        uint64_t bytes;
    } cases[] = {{1, 1}, {2, 3}, {3, 4}, {4, 8}, {5, 9}, {6, 11}, {7, 13}};
    for (const auto& c : cases) {
        EXPECT_EQ(text_.byte_of_char(c.chars), c.bytes) << c.chars;
    }
    // The accent draws with its letter: the caret after it stands where the letter ends.
    EXPECT_EQ(blocks::caret_point(placed.blocks, text_.byte_of_char(3), true).x,
              placed.blocks[0].shape.shape->x_for_index(4));
    EXPECT_EQ(blocks::caret_point(placed.blocks, text_.byte_of_char(7), true).x,
              placed.blocks[0].shape.shape->x_for_index(99));
}

TEST_F(BlocksTest, HitTestsFindOnlyTheTextUnderThePoint) {
    auto placed = lay_out({"short", "aaaa bbbb"}, 50);
    const struct {
        const char* name;
        ui::Point point;
        std::optional<uint64_t> expected;
    } cases[] = {
        {"a character", {25, 5}, 2},
        {"the empty right part of a short line", {70, 5}, std::nullopt},
        {"the gap between blocks", {5, 24}, std::nullopt},
        {"the second line of a wrapped block", {15, 50}, 6 + 6},
        {"left of the text", {-2, 5}, std::nullopt},
        {"below the last line", {5, 200}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blocks::hit_test(placed.blocks, c.point), c.expected) << c.name;
    }
    EXPECT_EQ(blocks::hit_test({}, {1, 1}), std::nullopt);
}

TEST_F(BlocksTest, LineStepsCrossBlocksAndStopAtTheEnds) {
    auto placed = lay_out({"aaaa bbbb cccc", "x", "aaaa bbbb"}, 50);
    const auto& b = placed.blocks;
    using P = blocks::LinePosition;
    EXPECT_EQ(blocks::line_step(b, 0, 0, -1), std::nullopt);
    EXPECT_EQ(blocks::line_step(b, 2, 1, 1), std::nullopt);
    EXPECT_EQ(blocks::line_step(b, 0, 2, 1), (P{1, 0}));
    EXPECT_EQ(blocks::line_step(b, 1, 0, -1), (P{0, 2}));
    // Three lines down from the second-to-last line stops at the last one.
    EXPECT_EQ(blocks::line_step(b, 2, 0, 3), (P{2, 1}));
    EXPECT_EQ(blocks::line_step(b, 2, 0, -100), (P{0, 0}));
    EXPECT_EQ(blocks::line_step(b, 1, 0, 0), (P{1, 0}));
}

TEST_F(BlocksTest, RangeRectanglesCoverSelectionsLineByLine) {
    // Three lines of five bytes each: "aaaa ", "bbbb ", "cccc".
    auto placed = lay_out({"aaaa bbbb cccc", "next"}, 50);
    const auto& b = placed.blocks;
    const auto three = blocks::range_rects(b, 2, 12);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], (ui::Bounds{{20, 0}, {30, 20}}));
    EXPECT_EQ(three[1], (ui::Bounds{{0, 20}, {50, 20}}));
    EXPECT_EQ(three[2], (ui::Bounds{{0, 40}, {20, 20}}));
    // Going on into the next block, the last rectangle reaches the block's right edge.
    const auto on = blocks::range_rects(b, 11, 17);
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0], (ui::Bounds{{10, 40}, {40, 20}}));
    EXPECT_EQ(on[1], (ui::Bounds{{0, 68}, {20, 20}}));
    // Tight rectangles end with the text.
    const auto tight = blocks::text_rects(b, 11, 17);
    ASSERT_EQ(tight.size(), 2u);
    EXPECT_EQ(tight[0], (ui::Bounds{{10, 40}, {30, 20}}));
    EXPECT_TRUE(blocks::range_rects(b, 5, 5).empty());
}

TEST_F(BlocksTest, IdsInRangeClampToTheColumn) {
    lay_out({"a", "b", "c"});
    const std::span<const shared::TextBlock> column = text_.blocks;
    EXPECT_EQ(blocks::ids_in_range(column, 1, 3),
              (std::vector<core::Ulid>{block_id(1), block_id(2)}));
    EXPECT_TRUE(blocks::ids_in_range(column, 2, 1).empty());
    // A stale frame may ask past the end of a shorter column.
    EXPECT_EQ(blocks::ids_in_range(column, 2, 40), (std::vector<core::Ulid>{block_id(2)}));
    EXPECT_TRUE(blocks::ids_in_range(column, 9, 40).empty());
}

}  // namespace
}  // namespace penloft::canvas
