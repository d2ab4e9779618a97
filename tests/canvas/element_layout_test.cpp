/*
 * Tests how a document element measures its columns, prepares and shapes its blocks, and keeps the
 * results between frames. The plain tests call the column arithmetic, the estimated text and the
 * timing line directly; the fixture tests set the inputs, draw a frame and read the layout cell.
 * Its counters of prepared and shaped blocks are running totals, so a test of what one frame cost
 * reads them before that frame and compares afterwards. Expected sizes rest on 28-px lines in a
 * 400 by 300 px window.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/element/estimated_text.h"
#include "penloft/canvas/document/element/shape_pass.h"
#include "tests/canvas/element_fixture.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::make_text;
using testing::paragraphs;
using testing::share;

// One column takes the whole width up to 702 px, and a width of zero or less falls back to 702.
// Two columns halve the width and keep margins of at least 32 px: 1000 gives 500 - 2 * 32 = 436,
// while at 1600 the column stops at 702 and the margin grows to (800 - 702) / 2 = 49. At 120 the
// 60-px band has no room between its margins, so the column is 702 again.
TEST(ColumnGeometryTest, OneOrTwoColumnsAtEveryWidth) {
    const struct {
        float width;
        bool two;
        float band, column, margin, element;
    } cases[] = {
        {702, false, 702, 702, 0, 702}, {5000, false, 702, 702, 0, 702},
        {0, false, 702, 702, 0, 702},   {-40, false, 702, 702, 0, 702},
        {500, false, 500, 500, 0, 500}, {1000, true, 500, 436, 32, 1000},
        {1600, true, 800, 702, 49, 1600}, {120, true, 60, 702, 32, 120},
    };
    for (const auto& c : cases) {
        const auto g = column_geometry(c.width, c.two, 702);
        EXPECT_FLOAT_EQ(g.band_width, c.band) << c.width;
        EXPECT_FLOAT_EQ(g.column_width, c.column) << c.width;
        EXPECT_FLOAT_EQ(g.column_margin, c.margin) << c.width;
        EXPECT_FLOAT_EQ(g.element_width, c.element) << c.width;
    }
}

// A wrap offset exists only where more bytes follow: 8 bytes at 4 a line wrap at 4 and not at 8. A
// count of 0 per line becomes 1.
TEST(EstimatedTextTest, WrapsEveryFixedNumberOfBytesAndHitTestsByAdvance) {
    EXPECT_EQ(EstimatedText(10, 4, 8, 32).wrap_offsets(), (std::vector<size_t>{4, 8}));
    EXPECT_EQ(EstimatedText(8, 4, 8, 32).wrap_offsets(), (std::vector<size_t>{4}));
    EXPECT_TRUE(EstimatedText(4, 4, 8, 32).wrap_offsets().empty());
    EXPECT_TRUE(EstimatedText(0, 4, 8, 32).wrap_offsets().empty());
    EXPECT_EQ(EstimatedText(5, 0, 8, 32).per_line(), 1u);
    const float a = 8;
    const EstimatedText text(30, 10, a, 80);
    // The index is clamped to the length, and x runs along the unwrapped text: 30 * 8 = 240,
    // beyond the 80 px of a row.
    EXPECT_FLOAT_EQ(text.x_for_index(99), 30 * a);
    // With 28-px lines, y 30 is row 1, which starts at byte 10. An x of 2.5 advances lies in byte
    // 12, and the closest boundary is 13. Beside the row, the unexpected value is the nearer end
    // of that row: 10 on the left, 20 on the right.
    EXPECT_EQ(text.index_at({2.5f * a, 30}, 28), 12u);
    EXPECT_EQ(text.index_at({12 * a, 30}, 28), std::unexpected(size_t{20}));
    EXPECT_EQ(text.closest_index_at({2.5f * a, 30}, 28), 13u);
    EXPECT_EQ(text.index_at({-1, 30}, 28), std::unexpected(size_t{10}));
    EXPECT_EQ(EstimatedText(30, 10, 0, 80).index_at({5, 5}, 28), std::unexpected(size_t{0}));
    // Far below or far right never overflows.
    EXPECT_EQ(text.index_at({1e30f, 1e30f}, 28), std::unexpected(size_t{30}));
    // Converting NaN or -3 from float to an unsigned integer is undefined in C++, so both must be
    // caught first.
    EXPECT_EQ(saturating_count(std::nanf("")), 0u);
    EXPECT_EQ(saturating_count(-3), 0u);
}

// Labels are padded to the seven characters of "prepare", so that the counts line up.
TEST(TimingLines, PadTheLabelAndGiveOneDecimal) {
    EXPECT_EQ(timing_line("shape", 12, 3.14159), "timing: shape   12 blocks  3.1 ms\n");
    EXPECT_EQ(timing_line("prepare", 0, 0.04), "timing: prepare 0 blocks  0.0 ms\n");
}

class ElementLayoutTest : public testing::DocumentElementTest {};

TEST_F(ElementLayoutTest, AnUnchangedFrameRepreparesAndReshapesNothing) {
    inputs.shown = share(make_text(paragraphs(20)));
    frame();
    const uint64_t prepared = layout().prepared_total;
    const uint64_t shaped = layout().shaped_total;
    EXPECT_EQ(prepared, 20u);
    EXPECT_GT(shaped, 0u);
    // The text system's own record is compared too, so that shaping which missed the counter would
    // still show.
    const size_t calls = text_calls().layouts.size();
    frame();
    EXPECT_EQ(layout().prepared_total, prepared);
    EXPECT_EQ(layout().shaped_total, shaped);
    EXPECT_EQ(text_calls().layouts.size(), calls);
    // An equal copy of the text is another text: it is prepared again, reusing every block.
    inputs.shown = share(*inputs.shown);
    frame();
    EXPECT_EQ(layout().prepared_total, prepared);
    EXPECT_NE(layout().key->main, nullptr);
}

// The totals add up over frames: 5 blocks and then 3 make 8. The new paragraphs equal the old
// ones, so reusing any under the new palette would give less.
TEST_F(ElementLayoutTest, AnotherPaletteRepreparesEverythingAndForgetsAdvances) {
    inputs.shown = share(make_text(paragraphs(5)));
    frame();
    EXPECT_FALSE(layout().advance_cache.empty());
    inputs.style.palette = Palette::make(true);
    inputs.shown = share(make_text(paragraphs(3)));
    frame();
    EXPECT_EQ(layout().prepared_total, 8u);
}

TEST_F(ElementLayoutTest, AShortDocumentMeasuresTwoLinesHighAtTheWindowsWidth) {
    frame();
    const auto blocks = geometry().main_blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FLOAT_EQ(geometry().main_area.size.width, 400);
    EXPECT_FLOAT_EQ(layout().content_height, 56);
}

TEST_F(ElementLayoutTest, TenThousandBlocksShapeAboutThreeViewportsAndThePinnedOnes) {
    inputs.shown = share(make_text(paragraphs(10000)));
    // Block 9000 is far off screen, but the caret pins it, so it is shaped exactly while block
    // 5000 keeps its estimate.
    inputs.caret = CaretPlace{inputs.shown->blocks[9000].start, false};
    frame();
    frame();
    const size_t exact = layout().main.exact.count();
    // 300 px of viewport over 28-px lines: the visible part and one viewport below (the first
    // frame has none above), and the caret's block.
    EXPECT_GE(exact, 20u);
    EXPECT_LE(exact, 40u);
    EXPECT_NE(layout().main.exact[9000], nullptr);
    EXPECT_EQ(layout().main.exact[5000], nullptr);
    // Only the shaped blocks hold a key.
    EXPECT_EQ(layout().main.keys.size(), exact);
    EXPECT_TRUE(layout().main.shapes[5000].estimated);
    // Scrolling by less than a viewport shapes only the newly entered blocks.
    const uint64_t before = layout().shaped_total;
    // Five lines of scrolling bring five new blocks into the shaped range, and the sixth allows
    // for one cut by its edge.
    scroll_to(28 * 5);
    EXPECT_LE(layout().shaped_total - before, 6u);
}

// A document of many short paragraphs: blocks of one length and font off screen share one
// estimate, so that a column of them costs no allocation per block, and each keeps its own length.
TEST_F(ElementLayoutTest, EstimatedBlocksOfOneLengthShareOneShape) {
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back(i % 3 == 2 ? "abc" : "ab");
    inputs.shown = share(make_text(texts));
    frame();
    const auto& shapes = layout().main.shapes;
    const auto& placed = layout().main.placed->blocks;
    ASSERT_EQ(placed.size(), texts.size());
    // Block 999 is nearly 28,000 px down, so from here on the blocks are estimates. As 999 is
    // divisible by 3, 999 + i % 3 is a block with the same text: 2999 is compared with 1001, both
    // "abc".
    for (size_t i = 999; i < texts.size(); ++i) {
        ASSERT_TRUE(shapes[i].estimated) << i;
        EXPECT_EQ(shapes[i].shape->len(), texts[i].size()) << i;
        const size_t alike = 999 + i % 3;
        EXPECT_EQ(shapes[i].shape, shapes[alike].shape) << i;
        EXPECT_EQ(placed[i].shape.lines.begin(), placed[alike].shape.lines.begin()) << i;
    }
    EXPECT_NE(shapes[999].shape, shapes[1001].shape);
}

TEST_F(ElementLayoutTest, TypingShowsTheEditedBlockExactAndCachesOnlyTheShownShapes) {
    // Each paragraph its own, so that each has its own shape.
    std::vector<std::string> texts;
    for (int i = 0; i < 30; ++i)
        texts.push_back("paragraph " + std::to_string(i));
    // Each pass adds 6 characters to the 11 of "paragraph 3", so the fifth pass (11 + 30 = 41)
    // outgrows the 40 that fit on a line.
    for (int key = 0; key < 12; ++key) {
        // A paragraph that grows past a line, as a writer types at its end.
        texts[3] += " typed";
        inputs.shown = share(make_text(texts));
        inputs.caret = CaretPlace{inputs.shown->blocks[3].end, false};
        frame();
        const auto& placed = layout().main.placed->blocks;
        ASSERT_NE(layout().main.exact[3], nullptr) << key;
        EXPECT_FALSE(placed[3].shape.estimated) << key;
        // The placed block must hold this frame's shape, and the gap below it shows that block 4
        // moved with the new height.
        EXPECT_EQ(placed[3].shape.shape, layout().main.shapes[3].shape) << key;
        EXPECT_FLOAT_EQ(placed[4].top - placed[3].bottom(), inputs.shown->blocks[4].space_above) << key;
        // Shapes of the earlier versions of block 3 must leave the cache, or it would grow with
        // the typing.
        EXPECT_LE(inputs.shape_cache->entries.size(), layout().main.keys.size()) << key;
    }
}

// The caret and selection count for the caret's column, here the second: offset 3 is in its block
// 0, and 5 to 9 in block 1. The other caret, the anchor, the match and the comment pin blocks of
// the main column. The answer comes from the inputs alone, so no frame is drawn.
TEST_F(ElementLayoutTest, PinnedBlocksFollowTheCaretsColumn) {
    inputs.shown = share(make_text(paragraphs(10)));
    inputs.second = share(make_text(paragraphs(4)));
    inputs.caret_column = {ColumnKind::Second, {}};
    inputs.caret = CaretPlace{3, false};
    inputs.selection = ByteRange{5, 9};
    inputs.other_caret = CaretPlace{inputs.shown->blocks[2].start, false};
    inputs.anchors.push_back({shared::SharedText("Ada"), 0, inputs.shown->blocks[4].start, {}});
    inputs.find_matches = {{inputs.shown->blocks[6].start, inputs.shown->blocks[6].start + 1}};
    inputs.current_match = 0;
    inputs.comment_offsets = {inputs.shown->blocks[8].start};
    EXPECT_EQ(inputs.pinned_blocks(ColumnKind::Main), (std::vector<size_t>{2, 4, 6, 8}));
    EXPECT_EQ(inputs.pinned_blocks(ColumnKind::Second), (std::vector<size_t>{0, 1}));
}

TEST_F(ElementLayoutTest, StackPanelsStackBelowEachOther) {
    inputs.shown = share(make_text(paragraphs(3)));
    TakeStack stack;
    for (size_t i = 0; i < 3; ++i) {
        stack.panels.push_back({core::Ulid{5, i}, std::nullopt, share(make_text(paragraphs(i + 1))), i == 1});
    }
    inputs.stack = stack;
    frame();
    const auto& panels = layout().stack_panels;
    ASSERT_EQ(panels.size(), 3u);
    const float h0 = panels[0].placed->height;
    const float h1 = panels[1].placed->height;
    // The first panel has 32 px above its text, the second 33, and 12 px follow a text before the
    // next panel. So the second top is h0 + 12, its text starts at h0 + 45, and the third top is
    // h0 + h1 + 57.
    EXPECT_FLOAT_EQ(panels[0].top, -32);
    EXPECT_FLOAT_EQ(panels[1].top, -32 + h0 + 44);
    EXPECT_FLOAT_EQ(panels[2].top, -32 + h0 + 44 + h1 + 45);
    EXPECT_FLOAT_EQ(panels[0].content_top, 0);
    EXPECT_FLOAT_EQ(panels[1].content_top, panels[1].top + 33);
    ASSERT_TRUE(geometry().stack.has_value());
    EXPECT_TRUE(geometry().stack->panels[1].current_bar.has_value());
    EXPECT_FALSE(geometry().stack->panels[0].seam.has_value());
    // When the stack goes away its columns go too.
    inputs.stack.reset();
    frame();
    EXPECT_TRUE(layout().stack_columns.empty());
    EXPECT_TRUE(layout().stack_panels.empty());
}

TEST_F(ElementLayoutTest, ScrollAnchoringKeepsTheFirstVisibleBlockInPlace) {
    // Long paragraphs whose estimates are one line and whose exact shapes wrap.
    inputs.shown = share(make_text(paragraphs(200, std::string(30, 'x') + " " + std::string(30, 'y'))));
    frame();
    const float scrolled = 28 * 60;
    scroll_to(scrolled);
    const auto before = geometry().main_blocks();
    const size_t first = visible_blocks(before, scrolled, scrolled + 300).first;
    // The scroll offset is negative, so top plus offset is the place on screen. When shaping
    // changes the heights above, the top and the offset must move by opposite amounts to keep this
    // sum.
    const float top_on_screen = before[first].top + inputs.scroll.offset().y;
    frame();
    const auto after = geometry().main_blocks();
    EXPECT_NEAR(after[first].top + inputs.scroll.offset().y, top_on_screen, 0.5f);
}

}  // namespace
}  // namespace penloft::canvas
