/*
 * Tests what a frame of the document element publishes: the rectangles of carets, selections,
 * takes, misspelt words and matches, the blocks it painted, and the column a point falls in. Most
 * tests set the inputs, draw through the fixture and read the geometry cell; some also count quads
 * in the scene, to show that a rectangle was painted as well as published. Scrolling into view is
 * tested without a frame, on geometry built by hand. On the first line of the main column, offset
 * n is at x = 10 * n.
 */
#include <gtest/gtest.h>

#include "tests/canvas/element_fixture.h"
#include "tests/canvas/spelling_fixture.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::make_text;
using testing::paragraphs;
using testing::share;

class FrameGeometryTest : public testing::DocumentElementTest {
protected:
    // Quads of the last frame with exactly this colour.
    std::vector<ui::Bounds> quads_in(ui::Hsla colour) {
        std::vector<ui::Bounds> found;
        for (const auto& quad : ui::testing::quads(window().scene()))
            if (quad.background == colour) found.push_back(quad.bounds);
        return found;
    }
};

TEST_F(FrameGeometryTest, CaretSelectionAndPaintedBlocksArePublished) {
    inputs.shown = share(make_text({"first line", "second"}));
    inputs.caret = CaretPlace{3, false};
    inputs.selection = ByteRange{1, 4};
    frame();
    const auto& g = geometry();
    ASSERT_TRUE(g.caret.has_value());
    // A caret is 2 px wide and centred on its offset, so at 3 it starts at 3 * 10 - 1 = 29. The
    // selection from 1 to 4 covers x 10 to 40.
    EXPECT_EQ(*g.caret, (ui::Bounds{{29, 0}, {2, 28}}));
    EXPECT_EQ(g.selection_rects, (std::vector<ui::Bounds>{{{10, 0}, {30, 28}}}));
    EXPECT_EQ(g.painted.blocks, (std::vector<size_t>{0, 1}));
    ASSERT_EQ(g.painted.text_rects.size(), 2u);
    EXPECT_EQ(g.painted.text_rects[0], (ui::Bounds{{0, 0}, {100, 28}}));
    ASSERT_TRUE(g.caret_drawn.has_value());
    EXPECT_EQ(*g.caret_colour_drawn, inputs.style.palette.ink);
    const Palette& p = inputs.style.palette;
    EXPECT_EQ(quads_in(tint(p.ink, p.selection_alpha)).size(), 1u);
}

TEST_F(FrameGeometryTest, CaretStylesDrawFullDimmedOrNothing) {
    inputs.shown = share(make_text({"text"}));
    inputs.caret = CaretPlace{1, false};
    const Palette& p = inputs.style.palette;
    // Style 0 draws nothing but still publishes the caret's place, and style 2 draws it dimmed.
    // Style 1 draws it in full, below in the accent colour because a caret span is set.
    inputs.caret_style = 0;
    frame();
    EXPECT_FALSE(geometry().caret_drawn.has_value());
    EXPECT_TRUE(geometry().caret.has_value());
    inputs.caret_style = 2;
    frame();
    EXPECT_EQ(*geometry().caret_colour_drawn, tint(p.ink, p.dim_alpha));
    inputs.caret_span = core::Ulid{1, 1};
    inputs.caret_style = 1;
    frame();
    EXPECT_EQ(*geometry().caret_colour_drawn, p.accent);
}

TEST_F(FrameGeometryTest, OnlyVisibleBlocksArePainted) {
    inputs.shown = share(make_text(paragraphs(100)));
    frame();
    scroll_to(28 * 40);
    // Scrolled by 40 * 28 = 1120, the window shows 1120 to 1420. Block 39 ends exactly at 1120 and
    // counts as touching. Block 50 starts at 1400 and must be painted; 51 starts at 1428, and the
    // test allows it without asking for it.
    const auto& painted = geometry().painted.blocks;
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.front(), 39u);
    EXPECT_LE(painted.back(), 51u);
    EXPECT_GE(painted.back(), 50u);
}

TEST_F(FrameGeometryTest, SeamsEmptyTakesAndTakeRectangles) {
    auto text = make_text({"ab cd ef", "next"});
    // Offsets 3 and 6 are x 30 and 60. The first two takes touch at 30, the empty take and the
    // last touch at 60, and between 5 and 6 there is a gap with no seam. Seams and marks are
    // centred: a 1-px seam at 60 starts at 59.5, a 3-px mark at 58.5.
    text.regions.push_back({core::Ulid{1, 1}, 0, 3, 0, {}, {}});
    text.regions.push_back({core::Ulid{2, 2}, 3, 5, 0, {}, {}});
    text.regions.push_back({core::Ulid{3, 3}, 6, 6, 0, {}, {}});
    text.regions.push_back({core::Ulid{4, 4}, 6, 8, 0, {}, {}});
    inputs.shown = share(text);
    frame();
    const auto& g = geometry();
    // 1-px seams where takes touch inside the block; a 3-px mark at the empty take.
    EXPECT_EQ(g.take_seams, (std::vector<ui::Bounds>{{{29.5f, 0}, {1, 28}}, {{59.5f, 0}, {1, 28}}}));
    EXPECT_EQ(g.empty_take_marks, (std::vector<ui::Bounds>{{{58.5f, 0}, {3, 28}}}));
    // The empty take keeps an entry without rectangles, so the entries stay in step with the
    // regions.
    ASSERT_EQ(g.take_rects.size(), 4u);
    EXPECT_EQ(g.take_rects[1].rects, (std::vector<ui::Bounds>{{{30, 0}, {20, 28}}}));
    EXPECT_TRUE(g.take_rects[2].rects.empty());
}

TEST_F(FrameGeometryTest, TheSecondCaretGoesToTheOtherColumn) {
    inputs.shown = share(make_text({"main text"}));
    inputs.second = share(make_text({"second"}));
    inputs.caret = CaretPlace{2, false};
    inputs.other_caret = CaretPlace{1, false};
    frame();
    ASSERT_TRUE(geometry().second.has_value());
    ASSERT_TRUE(geometry().second_caret.has_value());
    EXPECT_GE(geometry().second_caret->left(), geometry().second->area.left());
    // The other caret's offset stays 1, but it is now read in the main column, so its rectangle
    // moves to the left of the divider.
    inputs.caret_column = {ColumnKind::Second, {}};
    frame();
    EXPECT_LT(geometry().second_caret->left(), geometry().second->divider.left());
    const Palette& p = inputs.style.palette;
    EXPECT_EQ(*geometry().second_caret_fill, tint(p.ink, p.dim_alpha));
}

TEST_F(FrameGeometryTest, PointsFindTheirColumns) {
    inputs.shown = share(make_text({"main"}));
    TakeStack stack;
    stack.panels.push_back({core::Ulid{5, 1}, "one", share(make_text({"a"})), true});
    stack.panels.push_back({core::Ulid{5, 2}, std::nullopt, share(make_text({"b"})), false});
    inputs.stack = stack;
    frame();
    const auto& g = geometry();
    ASSERT_TRUE(g.stack.has_value());
    ASSERT_EQ(g.stack->panels.size(), 2u);
    const float edge = g.stack->area.left();
    const float boundary = g.stack->panels[0].frame.bottom();
    // Points above the panels go to the first and points below them to the last, so inside the
    // stack's width a height outside the panels still finds one.
    const struct {
        const char* name;
        ui::Point point;
        Column expected;
    } cases[] = {
        {"left of the stack", {edge - 1, 10}, {ColumnKind::Main, {}}},
        {"on the boundary the upper panel wins", {edge + 5, boundary}, {ColumnKind::Stack, {5, 1}}},
        {"above the first panel", {edge + 5, -500}, {ColumnKind::Stack, {5, 1}}},
        {"far below the last panel", {edge + 5, 5000}, {ColumnKind::Stack, {5, 2}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DocumentElement::column_at_point(g, c.point).column, c.expected) << c.name;
    }
    // This geometry has not been filled by a frame and has no stack, so the point falls to the
    // main column.
    FrameGeometry empty;
    EXPECT_EQ(DocumentElement::column_at_point(empty, {3, 3}).column.kind, ColumnKind::Main);
}

TEST_F(FrameGeometryTest, RevealingATextOffsetScrollsUntilItStaysPut) {
    inputs.shown = share(make_text(paragraphs(100)));
    frame();
    inputs.reveal->offset = inputs.shown->blocks[60].start;
    frame();
    EXPECT_LT(inputs.scroll.offset().y, 0);
    // The request stays in the shared cell over several frames, until the offset holds still. The
    // loop is bounded, so that a request which is not cleared fails the test instead of hanging
    // it.
    for (int i = 0; i < 4 && inputs.reveal->offset; ++i)
        frame();
    EXPECT_FALSE(inputs.reveal->offset.has_value());
    const float y = geometry().main_area.top() + 60 * 28;
    EXPECT_GE(y, geometry().visible.top());
    EXPECT_LE(y + 28, geometry().visible.bottom());
    // A node and the caret in one frame: only the node is revealed.
    inputs.reveal->caret = true;
    inputs.reveal->node = core::Ulid{9, 9};
    frame();
    EXPECT_FALSE(inputs.reveal->caret);
}

TEST_F(FrameGeometryTest, ScrollIntoViewMovesTheLeastAndNeverPastTheEnd) {
    FrameGeometry g;
    g.visible = {{0, 0}, {400, 300}};
    DocumentElement element;
    // The viewport is 300 px high and the content 1300, so the offset goes no further than -1000.
    // A margin of 28 px is kept at the edge: the target from 400 to 428 must end at 272, which
    // needs -156, while 100 to 128 is in view already and gives false.
    element.scroll.set_viewport({{0, 0}, {400, 300}}, {0, 1000});
    EXPECT_FALSE(element.scroll_into_view(100, 28, g, 28, 1300));
    EXPECT_TRUE(element.scroll_into_view(400, 28, g, 28, 1300));
    EXPECT_FLOAT_EQ(element.scroll.offset().y, -(400 + 28 - (300 - 28)));
    // The call before moved the offset, so it is put back to the top. Reaching 5000 would need
    // -(5028 - 272) = -4756, which stops at -1000.
    element.scroll.set_offset({0, 0});
    EXPECT_TRUE(element.scroll_into_view(5000, 28, g, 28, 1300));
    EXPECT_FLOAT_EQ(element.scroll.offset().y, -1000);
    // Without any height there is no place to bring the target into, so nothing scrolls.
    g.visible.size.height = 0;
    EXPECT_FALSE(element.scroll_into_view(5000, 28, g, 28, 1300));
}

TEST_F(FrameGeometryTest, MisspeltWordsAreWavedExceptWhileTyped) {
    inputs.shown = share(make_text({"teh cat", "ok teh"}));
    auto checker = std::make_shared<testing::FixedChecker>();
    auto answers = std::make_shared<testing::FixedAnswers>(std::set<std::string>{"teh"});
    inputs.spelling_cache = answers;
    frame();
    // The cached answers already know "teh", but without a checker no word is marked.
    EXPECT_TRUE(geometry().spelling_rects.empty());
    EXPECT_TRUE(geometry().wave_rects.empty());
    inputs.checker = checker;
    frame();
    EXPECT_EQ(geometry().spelling_rects.size(), 2u);
    EXPECT_EQ(geometry().wave_rects.size(), 2u);
    // The typed word is 0 to 3, the first "teh", which leaves the one in the second block.
    inputs.typing_word = TypingWord{ColumnKind::Main, 0, 3};
    frame();
    EXPECT_EQ(geometry().spelling_rects.size(), 1u);
    EXPECT_EQ(geometry().wave_rects.size(), 1u);
    // A word that ends where the typed word starts is still waved.
    inputs.typing_word = TypingWord{ColumnKind::Main, 3, 4};
    frame();
    EXPECT_EQ(geometry().wave_rects.size(), 2u);
}

TEST_F(FrameGeometryTest, PeerCaretsAndFindMatchesAreFilled) {
    inputs.shown = share(make_text({"shared text"}));
    const ui::Hsla colour{0.3f, 0.72f, 0.52f, 1};
    inputs.anchors.push_back({shared::SharedText("Ada"), 2, 2, colour});
    inputs.find_matches = {{0, 6}, {7, 11}};
    inputs.current_match = 1;
    frame();
    EXPECT_EQ(geometry().boxes_painted, 1u);
    ASSERT_EQ(geometry().labelled_carets.size(), 1u);
    // The anchor runs from 2 to 2, so it shows as a caret, starting at 2 * 10 - 1 = 19.
    EXPECT_EQ(geometry().labelled_carets[0].rect, (ui::Bounds{{19, 0}, {2, 28}}));
    ASSERT_EQ(geometry().find_groups.size(), 2u);
    EXPECT_EQ(geometry().find_groups[1].fill, inputs.style.palette.current_find_match);
    EXPECT_EQ(quads_in(colour).size(), 1u);
}

}  // namespace
}  // namespace penloft::canvas
