/*
 * Shapes text with the platform's text system, paints it into a `SceneBuilder` and checks the
 * result at two levels. The recorded primitives give glyph positions and counts of decorations;
 * the decoration test also renders the scene through `render` and looks for ink at places worked
 * out from the line's own metrics. Every rendering is at scale 1, so scene coordinates can be used
 * directly as pixel coordinates.
 */
#include <QImage>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/picture_path.h"
#include "tests/ui/backend_qt/qt_platform_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/backend_qt/qt_text_system.h"
#include "ui/paint/scene_builder.h"
#include "ui/text/text_system.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

// `len` counts bytes of UTF-8, and the runs of a line together cover its whole text.
TextRun styled(size_t len, Hsla color) {
    TextRun run;
    run.len = len;
    run.font = font("DejaVu Sans");
    run.color = color;
    return run;
}

// All four bounds are inclusive. Ink means mostly opaque and dark: the red 0xD02020 has a grey
// value of about 92 and counts, while the yellow 0xFFE070, at about 217, does not.
bool has_ink(const QImage& image, int left, int right, int top, int bottom) {
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 128 && qGray(pixel) < 128) return true;
        }
    }
    return false;
}

// Renders through the windows' own painter with the platform's fonts, over white, and keeps the
// picture in the test's temporary folder for a person to look at.
QImage render(const Scene& scene, Size size, Platform& platform, const char* name) {
    Scene page;
    // The white page goes in first so that the scene's primitives are painted over it; without it,
    // bare pixels would not be white.
    page.primitives.push_back(Quad{.bounds = {{0, 0}, size},
                                   .mask = {{{0, 0}, size}},
                                   .background = rgb(0xFFFFFF),
                                   .border_color = {},
                                   .border_widths = {},
                                   .border_style = BorderStyle::Solid,
                                   .corner_radii = {}});
    page.primitives.insert(page.primitives.end(), scene.primitives.begin(), scene.primitives.end());
    // Glyphs are drawn with fonts from the same platform text system that the tests shape with.
    const GlyphFontSource* fonts = &qt_text_system_of(platform.text_system());
    const auto path = penloft::test_pictures::picture_path(name);
    // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value. A failed write is reported and the image is still rendered.
    EXPECT_TRUE(render_scene_png(page, size, 1, path.string(), fonts).has_value());
    std::cout << "painted " << path.string() << "\n";
    return render_scene(page, size, 1, fonts);
}

class QtTextPaintTest : public QtPlatformTest {};

// Paints one line with each decoration and checks the ink where each should be; the picture is
// kept in the test's temporary folder for a person to look at.
TEST_F(QtTextPaintTest, DecorationsLandUnderAcrossAndBehindTheirRuns) {
    TextSystem text(platform_->text_system());
    const std::string content = "basic underlined wavy struck marked";
    // The lengths include each word's trailing space and add up to the 35 bytes of `content`. The
    // runs therefore start at 0, 6, 17, 22 and 29, the offsets that the `x_of` calls below rely
    // on.
    std::vector<TextRun> runs = {styled(6, black()), styled(11, black()), styled(5, black()),
                                 styled(7, black()), styled(6, black())};
    runs[1].underline = UnderlineStyle{.thickness = 1, .color = std::nullopt, .wavy = false};
    runs[2].underline = UnderlineStyle{.thickness = 1, .color = rgb(0xD02020), .wavy = true};
    runs[3].strikethrough = StrikethroughStyle{.thickness = 1.5f, .color = std::nullopt};
    runs[4].background = rgb(0xFFE070);
    auto line = text.shape_line(content, 24, runs);
    ASSERT_TRUE(line.has_value());

    constexpr float kLineHeight = 40;
    constexpr Point kOrigin{10, 10};
    SceneBuilder scene(Bounds{{0, 0}, {480, 60}});
    line->paint(kOrigin, kLineHeight, scene);

    // The strikethrough is recorded as an `Underline` as well, which makes three with the straight
    // and the wavy one. The single quad is the background of "marked". Glyph runs have only a
    // lower bound, so the split of the text into runs may change.
    size_t underlines = 0, wavy = 0, quads = 0, glyph_runs = 0;
    for (const auto& primitive : scene.scene().primitives) {
        if (const auto* underline = std::get_if<Underline>(&primitive)) {
            ++underlines;
            wavy += underline->wavy;
        }
        quads += std::holds_alternative<Quad>(primitive);
        glyph_runs += std::holds_alternative<GlyphRun>(primitive);
    }
    EXPECT_EQ(underlines, 3u);
    EXPECT_EQ(wavy, 1u);
    EXPECT_EQ(quads, 1u);
    EXPECT_GE(glyph_runs, 1u);

    const QImage image = render(scene.scene(), {480, 60}, *platform_, "text_decorations.png");
    ASSERT_FALSE(image.isNull());

    // The text's ascent plus descent is centred in the line height. With an ascent of 22 and a
    // descent of 6, say, the baseline would be 10 + (40 - 28) / 2 + 22 = 38.
    const float baseline = kOrigin.y +
                           (kLineHeight - (line->layout().ascent + line->layout().descent)) / 2 +
                           line->layout().ascent;
    const auto x_of = [&](size_t index) { return int(kOrigin.x + line->x_for_index(index)); };
    // The underline of "underlined" runs below the descenders; "basic", without descenders or
    // marks, stays blank below the baseline.
    const int below_descenders = int(baseline + line->layout().descent);
    // Bytes 6 to 16 are "underlined" without its space; the inset of 2 keeps clear of the
    // neighbouring words.
    EXPECT_TRUE(
        has_ink(image, x_of(6) + 2, x_of(16) - 2, below_descenders, below_descenders + 2));
    EXPECT_FALSE(has_ink(image, x_of(0) + 1, x_of(5) - 1, int(baseline) + 2, int(baseline) + 4));
    // The strikethrough crosses "struck" at half its letters' height, even between letters.
    const int middle = int(baseline - line->layout().ascent * 0.3f);
    // Byte 27 is the boundary between "c" and "k", where the stroke has to show in the gap.
    EXPECT_TRUE(has_ink(image, x_of(27) - 1, x_of(27) + 1, middle - 2, middle + 2));
    // The marked word sits on its background.
    const QRgb marked = image.pixel(x_of(29) + 1, int(kOrigin.y) + 2);
    EXPECT_EQ(marked, qRgb(0xFF, 0xE0, 0x70));
}

// Right-to-left text starts its caret at its right end; the line is painted from its origin all
// the same.
TEST_F(QtTextPaintTest, EachScriptPaintsFromTheLineOrigin) {
    TextSystem text(platform_->text_system());
    const std::string samples[] = {"Latin", "Ελληνικά", "مرحبا بالعالم", "עברית", "abc مرحبا"};
    for (const auto& sample : samples) {
        // The size is in bytes, not letters: the five Hebrew letters take ten.
        const std::vector<TextRun> runs = {styled(sample.size(), black())};
        auto line = text.shape_line(sample, 16, runs);
        ASSERT_TRUE(line.has_value());
        SceneBuilder scene(Bounds{{0, 0}, {400, 40}});
        line->paint({10, 5}, 24, scene);
        // If no glyph were painted, `left` would stay infinite and fail the check below.
        float left = INFINITY;
        float right = -INFINITY;
        for (const auto& primitive : scene.scene().primitives) {
            // `std::get` throws on any other primitive, so an undecorated line must yield glyph
            // runs alone.
            for (const auto& glyph : std::get<GlyphRun>(primitive).glyphs) {
                left = std::min(left, glyph.position.x);
                right = std::max(right, glyph.position.x);
            }
        }
        // A line laid out leftwards from the origin would put `left` far below 10. `right` is the
        // position of a glyph, not its far edge, so it stays short of the full width.
        EXPECT_NEAR(left, 10, 1.5f) << sample;
        EXPECT_LT(right, 10 + line->width()) << sample;
    }
}

// A wrapped paragraph of several scripts, centred: every glyph stays inside the box it was
// aligned in, and each visual line on its own row.
TEST_F(QtTextPaintTest, WrappedMixedScriptsStayInsideTheirBox) {
    TextSystem text(platform_->text_system());
    const std::string content =
        "Latin and Ελληνικά with 中文字符 and e\xCC\x81 marks, an emoji \xF0\x9F\x98\x80 and "
        "مرحبا بالعالم in one paragraph that wraps.";
    std::vector<TextRun> runs = {styled(content.size(), rgb(0x202020))};
    // The wrap width of 280 must match the quad's width, the width given to `paint` and the bound
    // checked below. The content has no newline, so it yields one paragraph, which `front()`
    // refers to inside `lines`.
    auto lines = text.shape_text(content, 18, runs, 280);
    ASSERT_TRUE(lines.has_value());
    const WrappedLine& paragraph = lines->front();
    ASSERT_GT(paragraph.line_count(), 2u);

    constexpr float kLineHeight = 28;
    constexpr Point kOrigin{20, 10};
    SceneBuilder scene(Bounds{{0, 0}, {320, 200}});
    // Painted before the text so that it lies behind the glyphs; the loop below skips it as it is
    // no `GlyphRun`.
    scene.paint_quad(Quad{.bounds = {kOrigin, {280, kLineHeight * float(paragraph.line_count())}},
                          .mask = {},
                          .background = rgb(0xEEF4FF),
                          .border_color = {},
                          .border_widths = {},
                          .border_style = BorderStyle::Solid,
                          .corner_radii = {}});
    paragraph.paint(kOrigin, kLineHeight, TextAlign::Center, 280, scene);

    for (const auto& primitive : scene.scene().primitives) {
        const auto* run = std::get_if<GlyphRun>(&primitive);
        if (run == nullptr) continue;
        for (const auto& glyph : run->glyphs) {
            EXPECT_GE(glyph.position.x, kOrigin.x);
            EXPECT_LT(glyph.position.x, kOrigin.x + 280);
            // A glyph at y = 70 gives 60 / 28 = 2.14, row 2. `floor` matters above the box: y = 5
            // gives row -1 and fails, where truncation would give 0 and pass.
            const float row = std::floor((glyph.position.y - kOrigin.y) / kLineHeight);
            EXPECT_GE(row, 0);
            EXPECT_LT(row, float(paragraph.line_count()));
        }
    }
    EXPECT_FALSE(
        render(scene.scene(), {320, 200}, *platform_, "text_wrapped_scripts.png").isNull());
}

}  // namespace
}  // namespace ui::backend_qt
