/*
 * Shapes text through TextSystem over the fake platform, paints it into a SceneBuilder and reads
 * back the primitives. Since the fake makes each character 10 wide with an ascent of 12 and a
 * descent of 4, the expected positions can be worked out by hand. The tests cover the paint order
 * of backgrounds, glyphs and marks, the place of underlines, the alignment of wrapped lines, and
 * which lines of a tall paragraph are painted at all.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/text/fake_platform_text_system.h"
#include "ui/paint/scene_builder.h"
#include "ui/text/text_system.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

TextRun run_of(size_t len, Hsla color) {
    TextRun run;
    run.len = len;
    run.font = font("A");
    run.color = color;
    return run;
}

// The x of each glyph in the order painted, spaces included; quads and underlines in the scene are
// passed over.
std::vector<float> glyph_xs(const Scene& scene) {
    std::vector<float> xs;
    for (const auto& primitive : scene.primitives) {
        if (const auto* run = std::get_if<GlyphRun>(&primitive)) {
            for (const auto& glyph : run->glyphs)
                xs.push_back(glyph.position.x);
        }
    }
    return xs;
}

TEST(LinePaint, BackgroundsGoUnderGlyphsAndMarksOverThem) {
    FakePlatformTextSystem platform;
    TextSystem text(platform);
    // The run lengths add up to the text's five bytes: "ab" in black, then "cde" in red.
    std::vector<TextRun> runs = {run_of(2, black()), run_of(3, rgb(0xFF0000))};
    runs[1].background = rgb(0x00FF00);
    // With no colour of its own the underline takes that of its run's text, which is why red is
    // expected below.
    runs[1].underline = UnderlineStyle{.thickness = 2, .color = std::nullopt, .wavy = true};
    runs[0].strikethrough = StrikethroughStyle{.thickness = 1, .color = rgb(0x0000FF)};
    auto line = text.shape_line("abcde", 16, runs);
    ASSERT_TRUE(line.has_value());
    SceneBuilder scene(Bounds{{0, 0}, {200, 100}});
    line->paint({5, 10}, 20, scene);

    const auto& primitives = scene.scene().primitives;
    // One background, two glyph runs, a strikethrough and an underline; the indices below rely on
    // this order.
    ASSERT_EQ(primitives.size(), 5u);
    const auto& background = std::get<Quad>(primitives[0]);
    // The second run starts after two characters, at 5 + 20 = 25, and is three characters, or 30,
    // wide. The background fills the line height of 20 rather than the 16 of the glyphs.
    EXPECT_EQ(background.bounds, (Bounds{{25, 10}, {30, 20}}));
    // One glyph run per colour.
    EXPECT_EQ(std::get<GlyphRun>(primitives[1]).glyphs.size(), 2u);
    EXPECT_EQ(std::get<GlyphRun>(primitives[1]).color, black());
    EXPECT_EQ(std::get<GlyphRun>(primitives[2]).glyphs.size(), 3u);
    // The fake's 12 + 4 pixels centred in 20: the baseline at 10 + 2 + 12.
    EXPECT_EQ(std::get<GlyphRun>(primitives[1]).glyphs[0].position, (Point{5, 24}));
    const auto& strikethrough = std::get<Underline>(primitives[3]);
    EXPECT_EQ(strikethrough.width, 20);
    EXPECT_FALSE(strikethrough.wavy);
    EXPECT_EQ(strikethrough.color, rgb(0x0000FF));
    // The strikethrough lies above the baseline at 24, and the underline checked further down lies
    // below it.
    EXPECT_LT(strikethrough.origin.y, 24);
    const auto& underline = std::get<Underline>(primitives[4]);
    EXPECT_EQ(underline.origin.x, 25);
    EXPECT_EQ(underline.width, 30);
    EXPECT_TRUE(underline.wavy);
    EXPECT_EQ(underline.color, rgb(0xFF0000));
    EXPECT_GT(underline.origin.y, 24);
}

TEST(LinePaint, AStraightUnderlineSitsBelowTheDescenders) {
    FakePlatformTextSystem platform;
    TextSystem text(platform);
    std::vector<TextRun> runs = {run_of(3, black())};
    runs[0].underline = UnderlineStyle{.thickness = 1, .color = std::nullopt, .wavy = false};
    auto line = text.shape_line("gpy", 16, runs);
    ASSERT_TRUE(line.has_value());
    SceneBuilder scene(Bounds{{0, 0}, {200, 100}});
    line->paint({5, 10}, 20, scene);
    const auto& primitives = scene.scene().primitives;
    ASSERT_EQ(primitives.size(), 2u);
    // The baseline at 24 and the fake's descent of 4: the descenders end at 28.
    EXPECT_EQ(std::get<Underline>(primitives[1]).origin.y, 28);
}

TEST(LinePaint, WrappedLinesAlignWithinTheirWidth) {
    FakePlatformTextSystem platform;
    TextSystem text(platform);
    const std::string words = "ab cdef";  // wraps after "ab "
    const TextRun runs[] = {run_of(words.size(), black())};
    auto lines = text.shape_text(words, 16, runs, 40);
    ASSERT_TRUE(lines.has_value());
    const WrappedLine& line = lines->front();
    ASSERT_EQ(line.wrap_offsets(), std::vector<size_t>{3});
    // Two lines of 20 make the height, and "cdef", the wider line, gives the width of 40.
    EXPECT_EQ(line.size(20), (Size{40, 40}));
    // Index 4 is one character into the second line, which begins at 3, so x is 10 and y is one
    // line down.
    EXPECT_EQ(line.position_for_index(4, 20), (Point{10, 20}));

    // One alignment and the glyph positions it should give, line after line. Centred, "ab" starts
    // at (100 - 20) / 2 = 40 and "cdef" at (100 - 40) / 2 = 30; to the right they start at 80 and
    // 60.
    struct Case {
        TextAlign align;
        std::vector<float> xs;
    };
    // "ab" is 20 wide and "cdef" 40 within 100; the space after "ab" hangs past the edge.
    const Case cases[] = {
        {TextAlign::Left, {0, 10, 20, 0, 10, 20, 30}},
        {TextAlign::Center, {40, 50, 60, 30, 40, 50, 60}},
        {TextAlign::Right, {80, 90, 100, 60, 70, 80, 90}},
    };
    for (const auto& c : cases) {
        SceneBuilder scene(Bounds{{0, 0}, {200, 100}});
        // The 100 to align within is separate from the 40 the text was wrapped at.
        line.paint({0, 0}, 20, c.align, 100, scene);
        EXPECT_EQ(glyph_xs(scene.scene()), c.xs) << static_cast<int>(c.align);
    }
}

TEST(LinePaint, AParagraphPaintsOnlyTheLinesNearTheMask) {
    FakePlatformTextSystem platform;
    TextSystem text(platform);
    std::string words;
    for (int i = 0; i < 100; ++i)
        words += "ab ";  // one "ab " to a line of 30
    const TextRun runs[] = {run_of(words.size(), black())};
    auto lines = text.shape_text(words, 16, runs, 30);
    ASSERT_TRUE(lines.has_value());
    const WrappedLine& paragraph = lines->front();
    ASSERT_EQ(paragraph.line_count(), 100u);

    struct Case {
        const char* name;
        Bounds mask;
        // The lines painted, each whole: those in the mask and one on either side.
        size_t first;
        size_t end;
    };
    // The paragraph's top at −1000 and lines of 20: the window shows lines 50 to 54.
    const Case cases[] = {
        {"the window", {{0, 0}, {200, 100}}, 49, 56},
        {"a mask inside it", {{0, 30}, {200, 10}}, 50, 53},
    };
    for (const auto& c : cases) {
        SceneBuilder scene(Bounds{{0, 0}, {200, 100}});
        // The mask holds for what is painted inside the callback, so the paragraph has to be
        // painted there.
        scene.with_content_mask(ContentMask{c.mask}, [&] {
            paragraph.paint({0, -1000}, 20, scene);
        });
        // One entry for each glyph, so a line painted in part, painted twice or out of order makes
        // the lists differ. A whole line gives three equal values, for "a", "b" and the space.
        std::vector<float> baselines;
        for (const auto& primitive : scene.scene().primitives) {
            if (const auto* run = std::get_if<GlyphRun>(&primitive)) {
                for (const auto& glyph : run->glyphs)
                    baselines.push_back(glyph.position.y);
            }
        }
        std::vector<float> expected;
        for (size_t line = c.first; line < c.end; ++line) {
            // The fake's 12 + 4 pixels centred in 20: each baseline 14 below its line's top.
            expected.insert(expected.end(), 3, -1000 + 20 * float(line) + 14);
        }
        EXPECT_EQ(baselines, expected) << c.name;
    }
}

}  // namespace
}  // namespace ui
