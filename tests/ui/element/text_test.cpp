/*
 * Checks how text wraps, inherits its style, is split by highlights and is kept between frames.
 * The tests draw through a fake text system that records its layout calls, so they can look at
 * what was asked to be shaped as well as at what reached the scene.
 */
#include "ui/element/text.h"

#include "element_fixture.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using TextTest = ElementTest;

// Copies the glyph runs in scene order, so their colours can be compared with the order of the
// text.
std::vector<GlyphRun> glyph_runs(const Scene& scene) {
    std::vector<GlyphRun> found;
    for (const auto& primitive : scene.primitives) {
        if (const auto* run = std::get_if<GlyphRun>(&primitive)) found.push_back(*run);
    }
    return found;
}

TEST_F(TextTest, WrapsAtItsWidthAndGrowsAsTallAsItsLines) {
    // Ten pixels a character; "aaaa bbbb cccc" is 140 pixels unwrapped.
    float width = 0;
    // Captures width by reference, so each draw in the loop wraps at that case's width.
    auto build = [&](Window&, App&) -> AnyElement {
        return div()
            .flex_col()
            .line_height(Pixels{20})
            .child(div().w(Pixels{width}).bg(black()).child(text("aaaa bbbb cccc")));
    };
    struct Case {
        float width;
        float height;
    };
    // At 100 px "aaaa bbbb" takes 90 and fits, leaving two lines. At 50 px one word of 40 fits,
    // giving three lines of 20.
    for (const Case c : {Case{200, 20}, Case{100, 40}, Case{50, 60}}) {
        width = c.width;
        draw(build);
        const auto boxes = quads(window().scene());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].bounds.size, (Size{c.width, c.height})) << c.width;
    }
}

// Sets the colour alone, so the highlighted part keeps the inherited font family.
TextStyleRefinement colored(Hsla color) {
    TextStyleRefinement refinement;
    refinement.color = color;
    return refinement;
}

TEST_F(TextTest, InheritsTheTextStyleOfItsAncestorsAndHighlightsRanges) {
    const Hsla ink = rgb(0x224466);
    const Hsla accent = rgb(0xcc3300);
    auto build = [&](Window&, App&) -> AnyElement {
        return div().text_color(ink).font_family("Outer").child(
            div().font_weight(700).child(text("plain bold").highlight({6, 10}, colored(accent))));
    };
    draw(build);
    const auto& calls = platform_.fake_text_system().layouts;
    ASSERT_FALSE(calls.empty());
    // Two runs in the ancestors' family: the highlight cut the text.
    EXPECT_EQ(calls.back().runs,
              (std::vector<std::pair<size_t, std::string>>{{6, "Outer"}, {4, "Outer"}}));
    // The range {6, 10} covers "bold", so "plain " keeps the ancestors' ink and the rest takes the
    // accent.
    std::vector<Hsla> colors;
    for (const auto& run : glyph_runs(window().scene()))
        colors.push_back(run.color);
    EXPECT_EQ(colors, (std::vector<Hsla>{ink, accent}));
}

}  // namespace
}  // namespace ui::testing

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

TEST_F(TextTest, UnchangedTextIsNotShapedAgainInLaterFrames) {
    std::string words = "aaaa bbbb cccc";
    auto build = [&](Window&, App&) -> AnyElement {
        return div().flex_col().child(div().w(Pixels{60}).child(text(words)));
    };
    draw(build);
    // A reference to the live record, so its size follows later draws, while first keeps the count
    // after the first frame.
    const auto& calls = platform_.fake_text_system().layouts;
    const size_t first = calls.size();
    ASSERT_GT(first, 0u);
    // The tree and its text element are built anew in each draw, so the shaped result has to
    // outlive the element.
    draw(build);
    draw(build);
    EXPECT_EQ(calls.size(), first);
    // A changed text is shaped for its new words.
    words = "dddd";
    draw(build);
    EXPECT_GT(calls.size(), first);
    EXPECT_EQ(calls.back().text, "dddd");
}

}  // namespace
}  // namespace ui::testing
