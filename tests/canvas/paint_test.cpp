#include <gtest/gtest.h>

#include "tests/canvas/element_fixture.h"
#include "tests/canvas/spelling_fixture.h"
#include "ui/kit/init.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::make_text;
using testing::share;

// Copies out the primitives of one kind in scene order, so the results stay valid when a later
// frame replaces the scene.
template <class P>
std::vector<P> primitives(const ui::Scene& scene) {
    std::vector<P> found;
    for (const auto& primitive : scene.primitives)
        if (const auto* p = std::get_if<P>(&primitive)) found.push_back(*p);
    return found;
}

class PaintTest : public testing::DocumentElementTest {};

// The fake text system's lines have ascent 12 and descent 4: on 28-px lines the baseline lies
// 18 px down and a wave 18 + 0.85 × 4 below the line's top.
TEST_F(PaintTest, WavesSitBelowTheBaselineAndClearAnUnderline) {
    auto text = make_text({"teh plain", "teh marked"});
    // Underlines "teh" in the second block alone, so the two waves differ just by the line they
    // must clear.
    text.spans.push_back({text.blocks[1].start, text.blocks[1].start + 3, core::Mark::Underline});
    inputs.shown = share(text);
    inputs.checker = std::make_shared<testing::FixedChecker>();
    inputs.spelling_cache = std::make_shared<testing::FixedAnswers>(std::set<std::string>{"teh"});
    frame();
    std::vector<ui::Underline> waves;
    for (const auto& underline : primitives<ui::Underline>(window().scene()))
        if (underline.wavy) waves.push_back(underline);
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_FLOAT_EQ(waves[0].origin.y, 18 + 0.85f * 4);
    // The second block starts at 28 and its baseline is 18 lower; the underline then pushes the
    // wave to 0.618 × 4 + 2 = 4.472 px below the baseline, where the plain word's wave has 3.4.
    EXPECT_FLOAT_EQ(waves[1].origin.y, 28 + 18 + 0.618f * 4 + 2);
    EXPECT_EQ(waves[0].color, inputs.style.palette.misspelling);
    EXPECT_FLOAT_EQ(waves[0].width, 30);
}

TEST_F(PaintTest, TheTakeAtTheCaretIsDottedAndMarkedTextBarred) {
    auto text = make_text({"a take here"});
    text.regions.push_back({core::Ulid{3, 3}, 2, 6, 0, {}, {}});
    inputs.shown = share(text);
    inputs.caret_span = core::Ulid{3, 3};
    inputs.marked_range = ByteRange{7, 11};
    frame();
    const auto paths = primitives<ui::PathPrimitive>(window().scene());
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].dash, (std::vector<float>{1, 2}));
    // The take covers bytes 2 to 6, so its dotted line runs from x 20 to 60.
    EXPECT_FLOAT_EQ(paths[0].vertices[0].point.x, 20);
    EXPECT_FLOAT_EQ(paths[0].vertices[1].point.x, 60);
    const Palette& p = inputs.style.palette;
    bool barred = false;
    for (const auto& quad : ui::testing::quads(window().scene())) {
        // The marked range, bytes 7 to 11, gives a bar 40 px wide. Its top is at 0.78 of the line
        // height, 21.84 px down.
        barred |= quad.background == p.ink && quad.bounds.size.height == 1.5f &&
                  quad.bounds.origin.y == 0.78f * 28 && quad.bounds.size.width == 40;
    }
    EXPECT_TRUE(barred);
}

TEST_F(PaintTest, AFlashFillsTheNodeAtAFractionOfTheInk) {
    auto text = make_text({"flash me"});
    text.regions.push_back({core::Ulid{3, 3}, 0, 5, 0, {}, {}});
    inputs.shown = share(text);
    const Palette& p = inputs.style.palette;
    for (const float strength : {1.0f, 0.0f}) {
        inputs.flash = std::pair{core::Ulid{3, 3}, strength};
        frame();
        bool found = false;
        for (const auto& quad : ui::testing::quads(window().scene()))
            found |= quad.background == tint(p.ink, 0.3f * strength);
        // At strength 0 the fill would be fully transparent, so the test accepts the frame with or
        // without a quad for it.
        EXPECT_TRUE(found || strength == 0) << strength;
    }
}

// The second frame has the same stack and must not ask again: if an unchanged stack did, each
// redraw would bring on the next without end. A new label counts as a change.
TEST_F(PaintTest, AChangedStackAsksTheViewToDrawAgainOnce) {
    int redraws = 0;
    inputs.callbacks.redraw = [&](ui::App&) { ++redraws; };
    inputs.shown = share(make_text({"main"}));
    TakeStack stack;
    stack.panels.push_back({core::Ulid{5, 1}, "one", share(make_text({"a"})), true});
    inputs.stack = stack;
    frame();
    EXPECT_EQ(redraws, 1);
    frame();
    EXPECT_EQ(redraws, 1);
    inputs.stack->panels[0].label = "renamed";
    frame();
    EXPECT_EQ(redraws, 2);
}

TEST_F(PaintTest, APressFindsItsColumnAndOffset) {
    inputs.shown = share(make_text({"press here"}));
    std::optional<uint64_t> pressed;
    int presses = 0;
    inputs.callbacks.pointer_down = [&](const ColumnHit& hit, std::optional<uint64_t> offset,
                                        const ui::InputEvent&, ui::Window&, ui::App&) {
        EXPECT_EQ(hit.column.kind, ColumnKind::Main);
        pressed = offset;
        ++presses;
    };
    frame();
    // x 35 falls in the fourth character, which starts at byte 3, and y 10 is inside the first
    // line.
    click({35, 10});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(pressed, 3u);
}

TEST_F(PaintTest, AHoverLabelShowsOverItsTake) {
    ui::init(app());
    auto text = make_text({"a take"});
    text.regions.push_back({core::Ulid{3, 3}, 2, 6, 0, {}, {}});
    inputs.shown = share(text);
    // A label for a take the text does not show draws nothing more than the text.
    inputs.hover_label = std::pair{core::Ulid{4, 4}, std::string("nowhere")};
    frame();
    // The count with an unmatched label is the baseline; the label over the real take has to add
    // at least one glyph run to it.
    const size_t text_only = primitives<ui::GlyphRun>(window().scene()).size();
    inputs.hover_label = std::pair{core::Ulid{3, 3}, std::string("second take")};
    frame();
    EXPECT_GT(primitives<ui::GlyphRun>(window().scene()).size(), text_only);
}

}  // namespace
}  // namespace penloft::canvas
