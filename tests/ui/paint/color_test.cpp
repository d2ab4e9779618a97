/*
 * Checks the conversions between packed hex colours, HSLA and RGBA channels, and how opacity
 * scales alpha. A table of colours is run through both directions, with two overloads of one
 * comparison helper absorbing float rounding. The opacity tests compare whole colours instead.
 */
#include "ui/paint/color.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

constexpr float kTolerance = 1e-4f;

void expect_near(const Rgba& actual, const Rgba& expected, const char* name) {
    EXPECT_NEAR(actual.r, expected.r, kTolerance) << name;
    EXPECT_NEAR(actual.g, expected.g, kTolerance) << name;
    EXPECT_NEAR(actual.b, expected.b, kTolerance) << name;
    EXPECT_NEAR(actual.a, expected.a, kTolerance) << name;
}

// Hue is an angle: 0 and 1 are the same red.
void expect_near(const Hsla& actual, const Hsla& expected, const char* name) {
    // Both hues must lie in 0 to 1. For 0.99999 against 0 the turn is 0.99999, and the shorter way
    // round, 0.00001, passes.
    const float turn = std::abs(actual.h - expected.h);
    EXPECT_NEAR(std::min(turn, 1 - turn), 0, kTolerance) << name;
    EXPECT_NEAR(actual.s, expected.s, kTolerance) << name;
    EXPECT_NEAR(actual.l, expected.l, kTolerance) << name;
    EXPECT_NEAR(actual.a, expected.a, kTolerance) << name;
}

struct ColourCase {
    const char* name;
    uint32_t rgba_hex;
    Hsla hsla;
};

TEST(Hsla, HexColoursConvertToHslaAndBackToTheSameChannels) {
    // The muddy colour has channels 77, 51 and 25: lightness is (77 + 25) / 510 = 0.2, saturation
    // 52 / 102 = 0.5098, and hue (51 - 25) / 52 / 6 = 1/12. Colours without saturation are
    // expected to report hue 0.
    const ColourCase cases[] = {
        {"red", 0xff0000ff, {0, 1, 0.5f, 1}},
        {"green", 0x00ff00ff, {1.0f / 3, 1, 0.5f, 1}},
        {"blue", 0x0000ffff, {2.0f / 3, 1, 0.5f, 1}},
        {"magenta wraps the hue", 0xff00ffff, {5.0f / 6, 1, 0.5f, 1}},
        {"white", 0xffffffff, {0, 0, 1, 1}},
        {"black half transparent", 0x00000080, {0, 0, 0, 128.0f / 255}},
        {"grey has no hue", 0x808080ff, {0, 0, 128.0f / 255, 1}},
        {"light pastel", 0xccddffff, {0.6111f, 1, 0.9f, 1}},
        {"dark muddy", 0x4d3319ff, {1.0f / 12, 0.5098f, 0.2f, 1}},
    };
    for (const auto& c : cases) {
        const Hsla from_hex = rgba(c.rgba_hex);
        expect_near(from_hex, c.hsla, c.name);
        // Red sits in the top byte and alpha in the lowest, so the expected channels are found
        // without the code under test.
        const Rgba channels{static_cast<float>((c.rgba_hex >> 24) & 0xff) / 255,
                            static_cast<float>((c.rgba_hex >> 16) & 0xff) / 255,
                            static_cast<float>((c.rgba_hex >> 8) & 0xff) / 255,
                            static_cast<float>(c.rgba_hex & 0xff) / 255};
        expect_near(from_hex.to_rgba(), channels, c.name);
        // Starts from the table's HSLA rather than the converted one, so errors that cancel out in
        // from_hex still show.
        expect_near(to_hsla(c.hsla.to_rgba()), c.hsla, c.name);
    }
}

TEST(Hsla, RgbIsOpaque) {
    EXPECT_EQ(rgb(0x336699), rgba(0x336699ff));
}

TEST(Hsla, OpacityMultipliesAlphaAndClamps) {
    const Hsla ink = hsla(0.5f, 0.4f, 0.3f, 0.8f);
    // Halving 0.8f only changes the exponent and gives 0.4f without rounding, so plain equality
    // holds.
    EXPECT_EQ(ink.opacity(0.5f), hsla(0.5f, 0.4f, 0.3f, 0.4f));
    EXPECT_EQ(ink.opacity(0), hsla(0.5f, 0.4f, 0.3f, 0));
    // 0.8 * 3 = 2.4 is held to 1, and the negative factor below is held to 0.
    EXPECT_EQ(ink.opacity(3), hsla(0.5f, 0.4f, 0.3f, 1));
    EXPECT_EQ(ink.opacity(-1), hsla(0.5f, 0.4f, 0.3f, 0));
    EXPECT_TRUE(ink.opacity(0).is_transparent());
    EXPECT_FALSE(ink.is_transparent());
}

}  // namespace
}  // namespace ui
