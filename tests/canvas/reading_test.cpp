/*
 * Checks how a reading pane is laid out, shaped and painted. Tests build a ReadingState from plain
 * block texts, pass it to layout with a pane rectangle, and compare the result with numbers worked
 * out by hand. The state carries a shape cache from one layout to the next, so call order matters
 * where shapings are counted. The last test runs layout and paint inside a drawn frame and reads
 * back the record paint leaves in the state.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/reading/reading.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/ui/element/element_fixture.h"
#include "ui/element/canvas.h"

namespace penloft::canvas::reading {
namespace PENLOFT_FILE_LOCAL {

using testing::make_text;
using testing::share;

// Sets the reading alone; scroll, style and cache keep their defaults, so a new state starts with
// nothing shaped.
ReadingState state_of(shared::DocumentText text) {
    ReadingState state;
    state.reading = Reading::build(share(std::move(text)));
    return state;
}

// The column is at most 702 px wide and has 28 px clear on both sides. At 1000 px the rest is
// halved, (1000 - 702) / 2 = 149; at 500 px the wrap is 500 - 56 = 444. A pane of 55 px would give
// -1, so the wrap stops at 1.
TEST(ReadingLayoutTest, TheColumnKeepsItsMeasureAndCentres) {
    testing::FakeText fake;
    const struct {
        float pane;
        float wrap;
        float left;
    } cases[] = {{1000, 702, 149}, {500, 444, 28}, {55, 1, 28}, {0, 1, 28}};
    for (const auto& c : cases) {
        auto state = state_of(make_text({"text"}));
        const auto result = layout(state, {{0, 0}, {c.pane, 400}}, fake.system);
        EXPECT_FLOAT_EQ(result.wrap, c.wrap) << c.pane;
        EXPECT_FLOAT_EQ(result.left, c.left) << c.pane;
    }
}

TEST(ReadingLayoutTest, HeadingsAndListItemsTakeTheirSizesAndIndents) {
    testing::FakeText fake;
    auto text = make_text({"Two", "Five", "item", "deep"});
    text.blocks[0].section_start = true;
    text.blocks[0].section_level = 2;
    text.blocks[1].section_start = true;
    text.blocks[1].section_level = 5;
    text.blocks[2].label = {1, 2, shared::ListKind::Bulleted};
    text.blocks[3].label = {1, 80, shared::ListKind::Bulleted};
    auto state = state_of(text);
    const auto result = layout(state, {{0, 0}, {1000, 400}}, fake.system);
    const auto& b = result.placed.blocks;
    EXPECT_EQ(b[0].shape.line_height, 32);
    EXPECT_EQ(result.shapes[0]->line().layout().font_size, 24);
    EXPECT_EQ(block_runs(*state.reading, 0, state.style)[0].font.weight, 700);
    EXPECT_EQ(b[1].shape.line_height, 28);
    EXPECT_EQ(result.shapes[1]->line().layout().font_size, 18);
    EXPECT_EQ(block_runs(*state.reading, 1, state.style)[0].font.weight, 700);
    // The indent comes off the measure: 702 - 64.8 = 637.2. The label with 80 would be indented
    // past the column, so its text keeps a quarter of the measure, 702 / 4 = 175.5.
    EXPECT_FLOAT_EQ(b[2].shape.left, 64.8f);
    EXPECT_FLOAT_EQ(result.shapes[2]->width(), 637.2f);
    EXPECT_FLOAT_EQ(result.shapes[3]->width(), 702.0f / 4);
    EXPECT_TRUE(block_runs(*state.reading, 9, state.style).empty());
}

TEST(ReadingLayoutTest, ScrollingStopsAtTheEndOfTheContent) {
    testing::FakeText fake;
    // 30 lines of 28 px and 4 px of space, with 28 px of padding above and below: 900 px.
    std::vector<std::string> lines(30, "line");
    auto text = make_text(lines);
    text.blocks[5].space_above = 4;
    auto state = state_of(text);
    state.scroll = 5000;
    auto result = layout(state, {{0, 0}, {800, 600}}, fake.system);
    EXPECT_FLOAT_EQ(result.content_height, 900);
    // The furthest scroll is content less pane, 900 - 600 = 300, so 5000 is cut back to that. In
    // the 1000 px pane below the difference is negative and the scroll is 0.
    EXPECT_FLOAT_EQ(result.scroll, 300);
    state.scroll = -20;
    EXPECT_FLOAT_EQ(layout(state, {{0, 0}, {800, 600}}, fake.system).scroll, 0);
    state.scroll = 50;
    EXPECT_FLOAT_EQ(layout(state, {{0, 0}, {800, 1000}}, fake.system).scroll, 0);
}

TEST(ReadingLayoutTest, TheCacheShapesOnlyChangedBlocksAndKeepsWhatItUsed) {
    testing::FakeText fake;
    auto state = state_of(make_text({"one", "two"}));
    layout(state, {{0, 0}, {1000, 400}}, fake.system);
    EXPECT_EQ(state.cache.shapings, 2u);
    // "one" keeps its shape although the reading is a new object, so the count goes from 2 to 3
    // for "three" alone. The entry for "two" is not used by this layout and is dropped, leaving 2
    // entries.
    state.reading = Reading::build(share(make_text({"one", "three"})));
    layout(state, {{0, 0}, {1000, 400}}, fake.system);
    EXPECT_EQ(state.cache.shapings, 3u);
    EXPECT_EQ(state.cache.entries.size(), 2u);
    ReadingState empty;
    EXPECT_TRUE(layout(empty, {{0, 0}, {1000, 400}}, fake.system).placed.blocks.empty());
}

TEST(ReadingRuns, TakesAreInTheAccentAndTheRestInFadedInk) {
    auto text = make_text({"plain take"});
    // The region covers 6 to 10, "take", and the span 0 to 2. Their edges cut the ten characters
    // into runs of 2, 4 and 4.
    text.regions.push_back({core::Ulid{9, 9}, 6, 10, 0, {}, {}});
    text.spans.push_back({0, 2, core::Mark::Emphasis});
    auto state = state_of(text);
    const auto runs = block_runs(*state.reading, 0, state.style);
    const Palette& p = state.style.palette;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].len, 2u);
    EXPECT_EQ(runs[0].font.style, ui::FontStyle::Italic);
    EXPECT_EQ(runs[1].color, tint(p.ink, p.text_alpha));
    EXPECT_EQ(runs[2].len, 4u);
    EXPECT_EQ(runs[2].color, p.accent);
}

class ReadingPaintTest : public ui::testing::ElementTest {};

TEST_F(ReadingPaintTest, PaintsOnlyTheBlocksInThePaneWithTheirMarkers) {
    std::vector<std::string> lines(40, "line");
    auto text = make_text(lines);
    text.blocks[0].label = {1, 1, shared::ListKind::Numbered};
    auto state = state_of(text);
    draw([&](ui::Window&, ui::App&) {
        // The first callback's layout reaches the second through std::any, so the cast must name
        // exactly the stored type or it throws std::bad_any_cast.
        return ui::AnyElement(ui::canvas(
                                  [&](ui::Bounds bounds, ui::Window& window, ui::App&) {
                                      return std::any(layout(state, bounds, window.text_system()));
                                  },
                                  [&](ui::Bounds bounds, std::any& result, ui::Window& window, ui::App&) {
                                      paint(state, std::any_cast<ReadingLayout&>(result), bounds, window);
                                  })
                                  .size_full());
    });
    EXPECT_FALSE(ReadingPaint{}.drawn);
    const auto& record = state.last_paint;
    EXPECT_TRUE(record.drawn);
    EXPECT_EQ(record.bounds.size.height, 300);
    // Forty lines of 28 px and the padding above and below them.
    EXPECT_EQ(record.content_height, 40 * 28 + 2 * 28);
    EXPECT_EQ(record.rows.size(), 40u);
    // 300 px of pane hold the padding and ten lines of 28 px, the tenth cut.
    EXPECT_EQ(record.painted.size(), 10u);
    ASSERT_EQ(record.markers.size(), 1u);
    EXPECT_EQ(record.markers[0].text, "1.");
    // The marker ends one character advance left of the text.
    EXPECT_FLOAT_EQ(record.markers[0].bounds.right(), record.rects[0].origin.x - 0.6f * 18);
}

}  // namespace
}  // namespace penloft::canvas::reading
