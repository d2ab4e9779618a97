/*
 * Checks the small values the canvas draws with: list markers, the hash and keys that find cached
 * shapes, both palettes, the default text style, peer colours, and hit tests within one wrapped
 * text. Most tests are tables of inputs and exact results, so a changed constant shows up under
 * its own name. The key tests matter most for correctness elsewhere, because two different inputs
 * with equal keys would be given the same shape.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "penloft/canvas/font.h"
#include "penloft/canvas/list_marker.h"
#include "penloft/canvas/palette.h"
#include "penloft/canvas/peer_caret.h"
#include "penloft/canvas/shape_key.h"
#include "tests/canvas/canvas_fixture.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

// Bullets repeat every three depths counted from 1, so depth 4 looks like depth 1 again, and depth
// 0 is drawn as depth 1. Numbered items ignore depth, and zero is a valid number.
TEST(ListMarker, BulletsCycleByDepthAndNumbersEndInAPoint) {
    const struct {
        ListItem item;
        const char* expected;
    } cases[] = {
        {{1, 0, false}, "\u2022"}, {{1, 1, false}, "\u2022"}, {{1, 2, false}, "\u25E6"},
        {{1, 3, false}, "\u25AA"}, {{1, 4, false}, "\u2022"}, {{0, 1, true}, "0."},
        {{12, 3, true}, "12."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list_marker_text(c.item), c.expected)
            << int(c.item.depth) << (c.item.ordered ? " ordered" : " bullet");
    }
}

TEST(SipHash13, TellsApartInputsAcrossTheBlockBoundary) {
    std::vector<uint8_t> input;
    EXPECT_EQ(siphash13(input), siphash13(std::span<const uint8_t>{}));
    // Every length up to two blocks hashes differently from its neighbours.
    uint64_t previous = siphash13(input);
    // The first byte added is 0, so the empty input and a single zero byte must already differ,
    // which takes the length going into the hash. SipHash reads eight bytes at a time; 17 steps
    // cross that boundary twice.
    for (uint8_t i = 0; i < 17; ++i) {
        input.push_back(i);
        const uint64_t now = siphash13(input);
        EXPECT_NE(now, previous) << int(i);
        previous = now;
    }
}

// Each variant changes a single input of the base key. If one of them were left out of the key, a
// change in it would keep finding the old shape in the cache.
TEST(ShapeKeys, TellApartEveryInputAndMatchEqualOnes) {
    ui::TextRun run;
    run.len = 5;
    run.font = ui::font("DejaVu Sans Mono");
    run.color = ui::black();
    const std::vector<ui::TextRun> runs{run};
    const ShapeKey base = shape_key("hello", 100, 18, runs);
    EXPECT_EQ(base, shape_key("hello", 100, 18, runs));
    EXPECT_EQ(ShapeKeyHash{}(base), ShapeKeyHash{}(shape_key("hello", 100, 18, runs)));

    auto coloured = runs;
    coloured[0].color.a = 0.5f;
    auto underlined = runs;
    // An underline with default settings must still differ from no underline at all.
    underlined[0].underline = ui::UnderlineStyle{};
    auto bold = runs;
    bold[0].font.weight = 700;
    EXPECT_NE(base, shape_key("hellp", 100, 18, runs));
    EXPECT_NE(base, shape_key("hello", 101, 18, runs));
    EXPECT_NE(base, shape_key("hello", 100, 19, runs));
    EXPECT_NE(base, shape_key("hello", 100, 18, coloured));
    EXPECT_NE(base, shape_key("hello", 100, 18, underlined));
    EXPECT_NE(base, shape_key("hello", 100, 18, bold));
    // A width that is no number still finds its own entry.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is not equal to itself, so comparing widths as plain floats would make this key miss its
    // own entry on every lookup.
    EXPECT_EQ(shape_key("hello", nan, 18, runs), shape_key("hello", nan, 18, runs));
}

TEST(PaletteTest, LightIsTheUndarkVariantWithItsShadow) {
    const Palette light = Palette::light();
    EXPECT_EQ(light, Palette::make(false));
    ASSERT_TRUE(light.shadow.has_value());
    EXPECT_EQ(*light.shadow, (ui::Hsla{0, 0, 0.10980392f, 0.08f}));
    EXPECT_FALSE(light.dark);
    const Palette dark = Palette::make(true);
    EXPECT_FALSE(dark.shadow.has_value());
    EXPECT_TRUE(dark.dark);
}

TEST(PaletteTest, HoldsTheExactColoursAndLevelsOfBothAppearances) {
    const Palette dark = Palette::make(true);
    const Palette light = Palette::light();
    // Components are hue, saturation, lightness and alpha, each from 0 to 1. In both appearances
    // the border is the ink colour at alpha 0.1, so a change to the ink normally concerns two
    // rows.
    const struct {
        const char* name;
        ui::Hsla got;
        ui::Hsla want;
    } colours[] = {
        {"dark surface", dark.surface, {0, 0, 0.20392157f, 1}},
        {"dark border", dark.border, {0.125f, 0.23529412f, 0.93333334f, 0.1f}},
        {"dark background", dark.background, {0, 0, 0.14901961f, 1}},
        {"dark ink", dark.ink, {0.125f, 0.23529412f, 0.93333334f, 1}},
        {"dark accent", dark.accent, {0.73015875f, 0.8400001f, 0.754902f, 1}},
        {"dark misspelling", dark.misspelling, {0.031055897f, 0.8518519f, 0.62941176f, 1}},
        {"dark find", dark.find_match, {0.12820514f, 0.14942527f, 0.17058824f, 1}},
        {"dark current", dark.current_find_match, {0.122549005f, 0.3207547f, 0.20784315f, 1}},
        {"light surface", light.surface, {0, 0, 1, 1}},
        {"light border", light.border, {0, 0, 0.10980392f, 0.1f}},
        {"light background", light.background, {0, 0, 1, 1}},
        {"light ink", light.ink, {0, 0, 0.10980392f, 1}},
        {"light accent", light.accent, {0.7359736f, 0.41224492f, 0.48039216f, 1}},
        {"light misspelling", light.misspelling, {0.024590164f, 0.74693877f, 0.48039216f, 1}},
        {"light find", light.find_match, {0.14074074f, 0.8181816f, 0.89215684f, 1}},
        {"light current", light.current_find_match, {0.14714715f, 0.716129f, 0.6960784f, 1}},
    };
    for (const auto& c : colours)
        EXPECT_EQ(c.got, c.want) << c.name;
    // Light values are higher than dark ones except in the last two rows: the second column is
    // equal in both, and peer lightness is higher on dark.
    const struct {
        const char* name;
        float dark, light;
        float want_dark, want_light;
    } levels[] = {
        {"text", dark.text_alpha, light.text_alpha, 0.7f, 0.75f},
        {"label", dark.label_alpha, light.label_alpha, 0.5f, 0.6f},
        {"faded", dark.faded_alpha, light.faded_alpha, 0.45f, 0.55f},
        {"margin bar", dark.margin_bar_alpha, light.margin_bar_alpha, 0.25f, 0.35f},
        {"dim", dark.dim_alpha, light.dim_alpha, 0.2f, 0.3f},
        {"seam", dark.seam_alpha, light.seam_alpha, 0.11f, 0.15f},
        {"selection", dark.selection_alpha, light.selection_alpha, 0.11f, 0.15f},
        {"comment", dark.comment_alpha, light.comment_alpha, 0.05f, 0.06f},
        {"comment overlap", dark.comment_overlap_alpha, light.comment_overlap_alpha, 0.08f, 0.11f},
        {"comment active", dark.comment_active_alpha, light.comment_active_alpha, 0.1f, 0.13f},
        {"second column", dark.second_column_alpha, light.second_column_alpha, 0.08f, 0.08f},
        {"peer lightness", dark.peer_lightness, light.peer_lightness, 0.65f, 0.52f},
    };
    for (const auto& c : levels) {
        EXPECT_EQ(c.dark, c.want_dark) << c.name;
        EXPECT_EQ(c.light, c.want_light) << c.name;
    }
}

// The level is held between 0 and 1 and then multiplied by the ink's alpha: with 0.8, level 2
// gives 0.8, level -1 gives 0 and level 0.5 gives 0.4.
TEST(PaletteTest, TintsNeverExceedTheInksOwnAlpha) {
    const ui::Hsla ink{0, 0, 0.1f, 0.8f};
    EXPECT_FLOAT_EQ(tint(ink, 2).a, 0.8f);
    EXPECT_FLOAT_EQ(tint(ink, -1).a, 0);
    EXPECT_FLOAT_EQ(tint(ink, 0.5f).a, 0.4f);
}

TEST(ElementStyleTest, DefaultsAreTheComposerFaceAndCompareFamiliesAsText) {
    const ElementStyle style;
    EXPECT_EQ(*style.font_family, "DejaVu Sans Mono");
    EXPECT_FLOAT_EQ(style.measure(), 702);
    ElementStyle copy = style;
    // The family is held by pointer, so the copy gets a second string with the same words. Styles
    // must compare the words, or equal styles made separately would look changed.
    copy.font_family = std::make_shared<const std::string>("DejaVu Sans Mono");
    EXPECT_EQ(copy, style);
    copy.palette = Palette::make(true);
    EXPECT_FALSE(copy == style);
    const ui::Font bold = font_with_weight(style, 700);
    EXPECT_EQ(bold.family, "DejaVu Sans Mono");
    EXPECT_EQ(bold.weight, 700);
    EXPECT_EQ(*bold.fallbacks, (std::vector<std::string>{"Menlo", "Liberation Mono"}));
}

// Only the hue depends on the name. Saturation is fixed at 0.72 and lightness comes from the
// palette, 0.52 on light and 0.65 on dark.
TEST(PeerColour, HuesComeFromTheNameAndAnEmptyNameGetsItsOwn) {
    const Palette light = Palette::light();
    EXPECT_FLOAT_EQ(peer_colour("", light).h, 77.0f / 360.0f);
    EXPECT_EQ(peer_colour("Ada", light), peer_colour("Ada", light));
    EXPECT_NE(peer_colour("Ada", light).h, peer_colour("Grace", light).h);
    EXPECT_FLOAT_EQ(peer_colour("Ada", light).s, 0.72f);
    EXPECT_FLOAT_EQ(peer_colour("Ada", light).l, 0.52f);
    EXPECT_FLOAT_EQ(peer_colour("Ada", Palette::make(true)).l, 0.65f);
}

// Hit testing inside one shaped text, on 10-px characters.
TEST(WrappedTextTest, HitTestsAlongEachVisualLine) {
    testing::FakeText fake;
    // "aaaa bbbb cccc" wraps after each word at 50 px.
    const auto shape = fake.shape("aaaa bbbb cccc", 50);
    ASSERT_EQ(shape->wrap_offsets(), (std::vector<size_t>{5, 10}));
    // Positions run along the unwrapped text: index 7 is at 70 although it is drawn 20 px into the
    // second line. An index past the end is held at the end, 14 characters or 140 px.
    EXPECT_EQ(shape->x_for_index(7), 70);
    EXPECT_EQ(shape->x_for_index(99), 140);
    const float lh = 20;
    // At a line height of 20, y 25 is on the second line, which starts at offset 5; x 12 falls in
    // its second character, giving 6. A miss returns the nearest end of that line as the error
    // value, here 5 on the left and 10 on the right.
    EXPECT_EQ(shape->index_at({12, 25}, lh), 6u);
    EXPECT_EQ(shape->index_at({-1, 25}, lh), std::unexpected(size_t{5}));
    // Right of the line's last glyph fails with the line's end.
    EXPECT_EQ(shape->index_at({50, 25}, lh), std::unexpected(size_t{10}));
    // Three lines end at y 60, so 65 is below the text and fails with 0, while a point above the
    // text counts as on the first line.
    EXPECT_EQ(shape->index_at({5, 65}, lh), std::unexpected(size_t{0}));
    EXPECT_EQ(shape->index_at({5, -4}, lh), 0u);
    // Halfway between two edges goes to the earlier offset.
    EXPECT_EQ(shape->closest_index_at({15, 5}, lh), 1u);
    EXPECT_EQ(shape->closest_index_at({16, 5}, lh), 2u);
}

}  // namespace
}  // namespace penloft::canvas
