/*
 * Renders small scenes and checks chosen pixels, which pins down each primitive's shape, colour,
 * clipping and scaling without comparing whole pictures. Tests hand a paint function to the
 * fixture's render helper, then probe points on both sides of an edge or measure the extent of
 * what was painted. A few leave the helper aside: one keeps a painter across several frames, one
 * fills a scene directly with infinite and undefined numbers, and others write PNG files. Glyphs
 * also need a font source, which a small class here supplies.
 */
#include <QFont>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <filesystem>
#include <limits>

#include "tests/picture_path.h"
#include "qt_scene_fixture.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtScenePainting = QtSceneTest;

// Each colour is given twice, once for the scene and once as the Qt colour expected back.
const Hsla kRed = rgb(0xff0000);
const Hsla kBlue = rgb(0x0000ff);
const Hsla kWhite = white();
const QColor kQtRed(255, 0, 0);
const QColor kQtBlue(0, 0, 255);
const QColor kQtWhite(255, 255, 255);

TEST_F(QtScenePainting, AQuadFillsItsInsideAndEachSideOfItsBorder) {
    const QImage image = render({60, 50}, [](SceneBuilder& scene) {
        scene.paint_quad(bordered({{10, 10}, {40, 30}}, kBlue, kRed, {2, 4, 6, 8}));
    });
    struct Probe {
        const char* where;
        int x, y;
        QColor colour;
    };
    // The box covers x 10 to 50 and y 10 to 40. Its borders leave x 18 to 46 and y 12 to 34 for
    // the inside, so row 11 is still border and row 12 already background. Right edges are
    // exclusive, which makes column 50 the first one outside.
    const Probe probes[] = {
        {"top border", 30, 11, kQtRed},    {"right border", 47, 25, kQtRed},
        {"bottom border", 30, 37, kQtRed}, {"left border", 13, 25, kQtRed},
        {"inside", 30, 25, kQtBlue},       {"inside by the thin top", 30, 12, kQtBlue},
    };
    for (const auto& probe : probes) {
        EXPECT_TRUE(is(image, probe.x, probe.y, probe.colour)) << probe.where;
    }
    EXPECT_TRUE(clear(image, 5, 5));
    EXPECT_TRUE(clear(image, 50, 25)) << "nothing past the right edge";
}

// Top and bottom borders of 30 on a box only 20 tall must be cut to the box. Uncut, the top one
// would reach down to y 40 and the bottom one up to y 0, and the probes at rows 35 and 5 would
// find them. The cases vary style and corners, since a limit kept for one need not hold for the
// others.
TEST_F(QtScenePainting, BordersWiderThanTheBoxFillItAndNoMore) {
    struct Case {
        const char* name;
        BorderStyle style;
        Corners<float> radii;
    };
    const Case cases[] = {
        {"square", BorderStyle::Solid, {}},
        {"rounded", BorderStyle::Solid, Corners<float>::all(2)},
        {"dashed", BorderStyle::Dashed, {}},
    };
    for (const auto& c : cases) {
        const QImage image = render({40, 40}, [&](SceneBuilder& scene) {
            scene.paint_quad(
                bordered({{10, 10}, {20, 20}}, kBlue, kRed, {30, 0, 30, 0}, c.style, c.radii));
        });
        EXPECT_TRUE(is(image, 20, 11, kQtRed)) << c.name;
        EXPECT_TRUE(clear(image, 20, 5)) << c.name << " above";
        EXPECT_TRUE(clear(image, 20, 35)) << c.name << " below";
    }
}

TEST_F(QtScenePainting, RoundedCornersLeaveTheirOutsideClear) {
    const QImage image = render({40, 40}, [](SceneBuilder& scene) {
        // Radii go clockwise from the top left, so the 12s round the top left and bottom right.
        // The middle of pixel (1, 1) is about 14.8 from that corner's arc centre at (12, 12), well
        // outside the radius.
        scene.paint_quad(quad({{0, 0}, {40, 40}}, kBlue, {12, 0, 12, 0}));
    });
    EXPECT_TRUE(clear(image, 1, 1)) << "rounded top left";
    EXPECT_TRUE(clear(image, 38, 38)) << "rounded bottom right";
    EXPECT_TRUE(is(image, 39, 0, kQtBlue)) << "square top right";
    EXPECT_TRUE(is(image, 0, 39, kQtBlue)) << "square bottom left";
    EXPECT_TRUE(is(image, 20, 20, kQtBlue));
}

TEST_F(QtScenePainting, ADashedBorderShowsTheBackgroundInItsGaps) {
    // On the 2-wide top side, dashes of 4 and gaps of 2 from the left.
    const auto image_of = [](BorderStyle style) {
        return render({60, 20}, [style](SceneBuilder& scene) {
            scene.paint_quad(
                bordered({{0, 0}, {60, 20}}, kWhite, kRed, Edges<float>::all(2), style));
        });
    };
    const QImage dashed = image_of(BorderStyle::Dashed);
    const QImage solid = image_of(BorderStyle::Solid);
    // The pattern repeats every 6. Column 8 lies in the dash from 6 to 10 and column 11 in the gap
    // from 10 to 12; 14 and 20 are one and two repeats further on.
    for (const int x : {8, 14, 20}) {
        EXPECT_TRUE(is(dashed, x, 1, kQtRed)) << "dash at " << x;
        EXPECT_TRUE(is(dashed, x + 3, 1, kQtWhite)) << "gap at " << x + 3;
        EXPECT_TRUE(is(solid, x + 3, 1, kQtRed)) << "solid at " << x + 3;
    }
    EXPECT_TRUE(is(dashed, 30, 10, kQtWhite)) << "the inside is untouched";
    EXPECT_TRUE(is(dashed, 1, 1, kQtRed)) << "where two sides' dashes meet";
    EXPECT_TRUE(is(dashed, 58, 18, kQtRed)) << "where two sides' dashes meet";
}

TEST_F(QtScenePainting, EveryKindOfPrimitiveStaysInsideItsMask) {
    const auto image =
        std::make_shared<ImageData>(ImageData{.width = 1, .height = 1, .pixels = {255, 0, 0, 255}});
    const QImage painted = render({100, 100}, [&](SceneBuilder& scene) {
        // The mask covers x and y from 20 to 50. The shapes inside are all 100 wide, so each one
        // that reaches its rows has to be cut on the left and on the right.
        scene.with_content_mask({{{20, 20}, {30, 30}}}, [&] {
            // Lies wholly above the mask and must vanish entirely.
            scene.paint_quad(quad({{0, 0}, {100, 15}}, kRed));
            scene.paint_quad(quad({{0, 20}, {100, 4}}, kRed));
            scene.paint_path(stroke({{{0, 30}, true}, {{100, 30}, false}}, kRed, 4));
            scene.paint_underline(underline({0, 36}, 100, kRed, true));
            scene.paint_image({.bounds = {{0, 40}, {100, 4}},
                               .mask = {},
                               .image = image,
                               .corner_radii = {},
                               .opacity = 1});
            // The icon's box runs from y 45 to 55, across the mask's lower edge at 50.
            scene.paint_svg({.bounds = {{0, 45}, {100, 10}},
                             .mask = {},
                             .source = svg_source(kDiscSvg),
                             .color = kRed});
        });
    });
    // These rows go through the second quad (20 to 24), the stroke (28 to 32) and the image (40 to
    // 44).
    for (const int y : {22, 30, 42}) {
        EXPECT_TRUE(is(painted, 30, y, kQtRed)) << "inside at " << y;
        EXPECT_TRUE(clear(painted, 10, y)) << "left of the mask at " << y;
        EXPECT_TRUE(clear(painted, 60, y)) << "right of the mask at " << y;
    }
    // Above and below the mask every pixel is looked at, since a curve or a smoothed edge could
    // stray anywhere. The assertion ends the test at the first stray pixel instead of listing
    // thousands.
    for (int y = 0; y < 100; ++y) {
        if (y >= 20 && y < 50) continue;
        for (int x = 0; x < 100; ++x)
            ASSERT_TRUE(clear(painted, x, y)) << x << ", " << y;
    }
}

TEST_F(QtScenePainting, OpacityFadesWhatIsPaintedUnderIt) {
    const QImage image = render({20, 20}, [](SceneBuilder& scene) {
        scene.with_opacity(0.5f, [&] { scene.paint_quad(quad({{0, 0}, {20, 20}}, kRed)); });
    });
    EXPECT_NEAR(at(image, 10, 10).alpha(), 128, 2);
    // Colours are read back unpremultiplied, so fading halves the alpha, 255 to about 128, and
    // leaves the red at full strength.
    EXPECT_EQ(at(image, 10, 10).red(), 255);
}

TEST_F(QtScenePainting, AShadowIsDarkestAtItsBoxAndFadesWithDistance) {
    const QImage image = render({120, 120}, [](SceneBuilder& scene) {
        scene.paint_shadow({.bounds = {{40, 40}, {40, 40}},
                            .mask = {},
                            .corner_radii = Corners<float>::all(6),
                            .color = black(),
                            .blur_radius = 12});
    });
    // The box covers 40 to 80 both ways. The probes go right from its middle: 80 is the first
    // column past the edge, 86 is 6 further on and 110 is 30 past the edge.
    const int centre = at(image, 60, 60).alpha();
    const int edge = at(image, 80, 60).alpha();
    const int near = at(image, 86, 60).alpha();
    const int far = at(image, 110, 60).alpha();
    EXPECT_GT(centre, 240);
    EXPECT_GT(centre, edge);
    EXPECT_GT(edge, near);
    EXPECT_GT(near, far);
    // The blur must end, not just grow faint: 30 away with a radius of 12, the alpha is exactly 0.
    EXPECT_EQ(far, 0);
    // The box is square and centred on (60, 60), so this pixel mirrors the one at (86, 60) and
    // must match it exactly.
    EXPECT_EQ(at(image, 60, 86).alpha(), near) << "it spreads alike every way";
    EXPECT_EQ(at(image, 60, 60).red(), 0);
}

TEST_F(QtScenePainting, AShadowWithoutBlurKeepsItsShape) {
    const QImage image = render({40, 40}, [](SceneBuilder& scene) {
        scene.paint_shadow({.bounds = {{10, 10}, {20, 20}},
                            .mask = {},
                            .corner_radii = {},
                            .color = kBlue,
                            .blur_radius = 0});
    });
    // Without blur the edges are hard: the box takes columns 10 to 29, so 9 and 30 are the nearest
    // clear ones.
    EXPECT_TRUE(is(image, 10, 10, kQtBlue));
    EXPECT_TRUE(clear(image, 9, 20));
    EXPECT_TRUE(clear(image, 30, 20));
}

TEST_F(QtScenePainting, ADashedPathLeavesGapsAndASolidOneNone) {
    const QImage image = render({40, 20}, [](SceneBuilder& scene) {
        scene.paint_path(stroke({{{0, 5}, true}, {{36, 5}, false}}, kRed, 2, {3, 3}));
        scene.paint_path(stroke({{{0, 15}, true}, {{36, 15}, false}}, kRed, 2));
    });
    for (const int x : {1, 7, 13, 31}) {
        EXPECT_TRUE(is(image, x, 5, kQtRed)) << "dash at " << x;
        EXPECT_TRUE(clear(image, x + 3, 5)) << "gap at " << x + 3;
        EXPECT_TRUE(is(image, x + 3, 15, kQtRed)) << "solid at " << x + 3;
    }
}

TEST_F(QtScenePainting, AFilledPathFillsItsOutline) {
    const QImage image = render({40, 40}, [](SceneBuilder& scene) {
        PathPrimitive triangle =
            stroke({{{0, 0}, true}, {{40, 0}, false}, {{0, 40}, false}, {{0, 0}, false}}, kBlue, 1);
        // The stroke helper makes an open line; this flag alone turns the same vertices into an
        // area. The long side runs where x + y is 40, so (5, 5) is inside and (35, 35) is not.
        triangle.filled = true;
        scene.paint_path(std::move(triangle));
    });
    EXPECT_TRUE(is(image, 5, 5, kQtBlue));
    EXPECT_TRUE(clear(image, 35, 35));
}

// The rows and columns where anything was painted.
struct Extent {
    // The starting values are the wrong way round on purpose, so the first painted pixel sets all
    // four. If nothing was painted, right and bottom stay at -1, which is how tests recognise an
    // empty picture.
    int left = std::numeric_limits<int>::max();
    int right = -1;
    int top = std::numeric_limits<int>::max();
    int bottom = -1;
};

Extent painted_extent(const QImage& image) {
    Extent extent;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Pixels under a quarter of full alpha are passed over, so that faint smoothing at an
            // edge does not widen the extent.
            if (image.pixelColor(x, y).alpha() < 64) continue;
            extent = {std::min(extent.left, x), std::max(extent.right, x), std::min(extent.top, y),
                      std::max(extent.bottom, y)};
        }
    }
    return extent;
}

TEST_F(QtScenePainting, AWavyUnderlineSwingsAroundItsLineAlongItsWidth) {
    const QImage wavy = render({80, 40}, [](SceneBuilder& scene) {
        scene.paint_underline(underline({10, 20}, 60, kRed, true));
    });
    const Extent wave = painted_extent(wavy);
    EXPECT_EQ(wave.left, 10);
    EXPECT_EQ(wave.right, 69);
    EXPECT_GE(wave.top, 18);
    EXPECT_LE(wave.bottom, 22);
    // A difference of 2 means that at least three rows are touched, which a line of thickness 1 on
    // a whole row does not reach.
    EXPECT_GE(wave.bottom - wave.top, 2) << "it swings, unlike a solid underline";

    const QImage solid = render({80, 40}, [](SceneBuilder& scene) {
        scene.paint_underline(underline({10, 20}, 60, kRed, false));
    });
    const Extent line = painted_extent(solid);
    EXPECT_EQ(line.top, 20);
    EXPECT_EQ(line.bottom, 20);
    EXPECT_EQ(line.left, 10);
    EXPECT_EQ(line.right, 69);
}

// The line runs from -1e9 to 1e9 across a picture 100 wide, so the wave has to be limited to the
// visible part before it is built. Floats near 1e9 are also 64 apart, too coarse to step along the
// wave from its origin. The visible part must still reach both edges, columns 0 and 99.
TEST_F(QtScenePainting, AVeryLongWavyUnderlineCostsOnlyWhatShows) {
    const QImage image = render({100, 40}, [](SceneBuilder& scene) {
        scene.paint_underline(underline({-1e9f, 20}, 2e9f, kRed, true));
    });
    const Extent wave = painted_extent(image);
    EXPECT_EQ(wave.left, 0);
    EXPECT_EQ(wave.right, 99);
}

TEST_F(QtScenePainting, AnSvgIconTakesTheColourItIsGiven) {
    const QImage image = render({40, 40}, [](SceneBuilder& scene) {
        scene.paint_svg({.bounds = {{10, 10}, {20, 20}},
                         .mask = {},
                         .source = svg_source(kDiscSvg),
                         .color = kRed});
    });
    EXPECT_TRUE(is(image, 20, 20, kQtRed)) << "tinted, not the source's black";
    // The disc has its centre at (20, 20) and a radius of 10. The middle of this pixel is about 12
    // away, inside the icon's box but outside the disc.
    EXPECT_TRUE(clear(image, 11, 11)) << "outside the disc";
    EXPECT_TRUE(clear(image, 5, 20));
}

// One painter draws the same shapes in red, blue and red again. If it reused a tinted icon, a
// shadow or a wave without regard to the colour, the second frame would still be red. The third
// frame checks that going back to an earlier colour works too.
TEST_F(QtScenePainting, APainterKeptAcrossFramesFollowsEachFramesColours) {
    // Made once, so that all three frames refer to the very same source buffer.
    const auto source = svg_source(kDiscSvg);
    const auto frame = [&](Hsla colour) {
        SceneBuilder scene({{0, 0}, {80, 40}});
        scene.paint_svg(
            {.bounds = {{0, 0}, {20, 20}}, .mask = {}, .source = source, .color = colour});
        scene.paint_shadow({.bounds = {{50, 10}, {20, 20}},
                            .mask = {},
                            .corner_radii = {},
                            .color = colour,
                            .blur_radius = 4});
        scene.paint_underline(underline({0, 30}, 40, colour, true));
        return scene.take();
    };
    QtScenePainter painter;
    QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
    for (const auto& [colour, expected] :
         {std::pair{kRed, kQtRed}, std::pair{kBlue, kQtBlue}, std::pair{kRed, kQtRed}}) {
        // Cleared each time, so that pixels left by the frame before cannot pass for new ones.
        image.fill(Qt::transparent);
        QPainter qt_painter(&image);
        painter.paint(frame(colour), qt_painter);
        qt_painter.end();
        EXPECT_TRUE(is(image, 10, 10, expected)) << "icon";
        EXPECT_TRUE(is(image, 60, 20, expected)) << "shadow";
        // Cut out so that only the wave is measured. The copy starts at row 26, below the icon and
        // left of the shadow, and the line at y 30 becomes its row 4.
        const Extent wave = painted_extent(image.copy(0, 26, 40, 10));
        ASSERT_GE(wave.right, 0);
        // Only the hue is compared, because smoothing may leave a pixel at the rim of the wave
        // partly transparent.
        EXPECT_EQ(at(image.copy(0, 26, 40, 10), wave.left, wave.top).hue(), expected.hue())
            << "wave";
    }
}

// Text without markup and a tag that breaks off must both leave the picture blank, with the
// rendering itself still completing.
TEST_F(QtScenePainting, SvgSourcesThatDoNotParseDrawNothing) {
    for (const std::string_view source :
         {std::string_view("not svg at all"), std::string_view("<svg"), std::string_view("")}) {
        const QImage image = render({20, 20}, [&](SceneBuilder& scene) {
            scene.paint_svg({.bounds = {{0, 0}, {20, 20}},
                             .mask = {},
                             .source = svg_source(source),
                             .color = kRed});
        });
        EXPECT_TRUE(clear(image, 10, 10)) << source;
    }
}

TEST_F(QtScenePainting, AnImageIsDrawnIntoItsBoundsWithItsOpacityAndCorners) {
    // Left half red, right half blue, premultiplied.
    auto pixels = std::make_shared<ImageData>(
        ImageData{.width = 2, .height = 1, .pixels = {255, 0, 0, 255, 0, 0, 255, 255}});
    const QImage image = render({60, 40}, [&](SceneBuilder& scene) {
        // Two pixels are stretched over 40 columns, 20 for each. The probes at 4 and 36 stay near
        // the outer ends, away from the middle, where scaling may blend the two colours.
        scene.paint_image({.bounds = {{0, 0}, {40, 20}},
                           .mask = {},
                           .image = pixels,
                           .corner_radii = Corners<float>::all(8),
                           .opacity = 1});
        scene.paint_image({.bounds = {{0, 20}, {40, 20}},
                           .mask = {},
                           .image = pixels,
                           .corner_radii = {},
                           .opacity = 0.5f});
    });
    EXPECT_TRUE(is(image, 4, 10, kQtRed));
    EXPECT_TRUE(is(image, 36, 10, kQtBlue));
    EXPECT_TRUE(clear(image, 0, 0)) << "rounded corner";
    EXPECT_TRUE(clear(image, 45, 10));
    EXPECT_NEAR(at(image, 4, 30).alpha(), 128, 2);
}

// A picture of 100 x 100 needs 40000 bytes and only 16 are given. Trusting the stated size would
// read far past the end of the buffer, so the image has to be dropped before it is drawn.
TEST_F(QtScenePainting, ImagesWhosePixelsFallShortAreLeftOut) {
    const auto short_pixels = std::make_shared<ImageData>(
        ImageData{.width = 100, .height = 100, .pixels = std::vector<uint8_t>(16, 255)});
    const QImage image = render({20, 20}, [&](SceneBuilder& scene) {
        scene.paint_image({.bounds = {{0, 0}, {20, 20}},
                           .mask = {},
                           .image = short_pixels,
                           .corner_radii = {},
                           .opacity = 1});
    });
    EXPECT_TRUE(clear(image, 10, 10));
}

// Scenes are built from layout results and styles; none of their numbers may stop the painter.
TEST_F(QtScenePainting, OutlandishNumbersPaintNothingOddAndNeverCrash) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kHuge = 1e30f;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Filled directly instead of through a SceneBuilder, so the numbers reach the painter exactly
    // as written here. Each primitive must then be given its mask by hand.
    Scene scene;
    const ContentMask mask{{{0, 0}, {50, 50}}};
    for (const float odd : {kNaN, kHuge, -kHuge, kInfinity, -kInfinity}) {
        // The odd number serves as position, height, border width and corner radius at once, on a
        // dashed border.
        Quad odd_quad = bordered({{odd, 0}, {10, odd}}, kRed, kBlue, Edges<float>::all(odd),
                                 BorderStyle::Dashed, Corners<float>::all(odd));
        odd_quad.mask = mask;
        scene.primitives.emplace_back(odd_quad);
        // Here only the radii are odd, so the rest of the box is ordinary and visible, and its
        // corners really have to be worked out.
        Quad odd_corners = bordered({{0, 0}, {50, 50}}, kRed, kBlue, Edges<float>::all(1),
                                    BorderStyle::Solid, Corners<float>::all(odd));
        odd_corners.mask = mask;
        scene.primitives.emplace_back(odd_corners);
        scene.primitives.emplace_back(Shadow{.bounds = {{0, 0}, {odd, 10}},
                                             .mask = mask,
                                             .corner_radii = Corners<float>::all(odd),
                                             .color = black(),
                                             .blur_radius = odd});
        // An ordinary box with an odd blur alone, unlike the shadow above, whose odd width could
        // get it skipped before the blur is looked at.
        scene.primitives.emplace_back(Shadow{.bounds = {{0, 0}, {10, 10}},
                                             .mask = mask,
                                             .corner_radii = {},
                                             .color = black(),
                                             .blur_radius = odd});
        // The number is also a dash length. A loop that steps along the line by dash lengths would
        // make no headway with NaN or a negative length.
        PathPrimitive odd_path =
            stroke({{{0, 0}, true}, {{odd, 10}, false}, {{10, odd}, false}}, kRed, odd, {odd, 1});
        odd_path.mask = mask;
        scene.primitives.emplace_back(odd_path);
        for (const bool wavy : {false, true}) {
            Underline odd_line = underline({odd, 10}, odd, kRed, wavy);
            odd_line.mask = mask;
            scene.primitives.emplace_back(odd_line);
            // Visible in place and width, so that the odd thickness alone has to be dealt with,
            // for the solid line and for the wave.
            Underline thick = underline({0, 10}, 40, kRed, wavy);
            thick.thickness = odd;
            thick.mask = mask;
            scene.primitives.emplace_back(thick);
        }
        scene.primitives.emplace_back(SvgPrimitive{.bounds = {{0, 0}, {odd, odd}},
                                                   .mask = mask,
                                                   .source = svg_source(kDiscSvg),
                                                   .color = kRed});
        scene.primitives.emplace_back(
            ImagePrimitive{.bounds = {{0, 0}, {odd, 10}},
                           .mask = mask,
                           .image = std::make_shared<ImageData>(
                               ImageData{.width = 1, .height = 1, .pixels = {255, 0, 0, 255}}),
                           .corner_radii = Corners<float>::all(odd),
                           .opacity = odd});
    }
    // At scale 1.5 the picture is 90 x 90 pixels and the mask ends at 75, so pixel (85, 85) is in
    // the picture but outside the mask.
    const QImage image = render_scene(scene, {60, 60}, 1.5f);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(clear(image, 85, 85)) << "nothing leaves its mask";
}

// Knows a single font, the one with id 1. Any other id gets an invalid QRawFont, which tells the
// painter that the font is unknown.
class FixedFont final : public GlyphFontSource {
public:
    QRawFont raw_font(FontId font, float size) const override {
        if (font.value != 1) return {};
        QFont face(QStringLiteral("DejaVu Sans"));
        // QFont takes whole pixel sizes, so a fraction is cut off: 12.7 would become 12. The sizes
        // used here, 20 and 32, are whole.
        face.setPixelSize(static_cast<int>(size));
        return QRawFont::fromFont(face);
    }
};

TEST_F(QtScenePainting, GlyphRunsArePaintedInTheirColourWithTheFontsGiven) {
    const FixedFont fonts;
    const QRawFont raw = fonts.raw_font({1}, 32);
    // If the font cannot be loaded the test stops here, since the glyph lookup below depends on
    // it.
    ASSERT_TRUE(raw.isValid());
    const auto glyphs = raw.glyphIndexesForString(QStringLiteral("H"));
    ASSERT_EQ(glyphs.size(), 1);
    // Makes a paint function for one font id. The id is copied into the inner function because
    // that one runs after this one has returned; the glyphs are referred to and outlive both.
    const auto paint_run = [&](FontId font) {
        return [&, font](SceneBuilder& scene) {
            scene.paint_glyphs({.font = font,
                                .font_size = 32,
                                .color = kBlue,
                                .glyphs = {{glyphs[0], {10, 40}}},
                                .mask = {}});
        };
    };
    const QImage known = render({60, 60}, paint_run({1}), 1, &fonts);
    const Extent ink = painted_extent(known);
    // The glyph is placed at (10, 40), which is the left end of its baseline and not its top
    // corner. The ink therefore starts no further left than 10 and ends at or above row 40.
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.bottom, 40) << "H sits on its baseline";
    EXPECT_GT(ink.right - ink.left, 10);
    EXPECT_GT(ink.bottom - ink.top, 15);
    // Two pixels in from the left edge at half height falls on the ink of the H, whose left stem
    // runs its full height.
    EXPECT_TRUE(at(known, (ink.left + 2), (ink.top + ink.bottom) / 2).blue() > 200);

    const QImage unknown = render({60, 60}, paint_run({7}), 1, &fonts);
    EXPECT_EQ(painted_extent(unknown).right, -1) << "an unknown font draws nothing";
    // No font source is passed here. The run is skipped quietly, just as with an unknown id.
    const QImage no_fonts = render({60, 60}, paint_run({1}));
    EXPECT_EQ(painted_extent(no_fonts).right, -1);
}

TEST_F(QtScenePainting, ScaleMapsLogicalPixelsToDevicePixels) {
    const QImage image = render(
        {30, 20},
        [](SceneBuilder& scene) {
            scene.paint_quad(quad({{10, 5}, {10, 10}}, kRed));
            // A shadow is included so that blurring at another scale is run as well; it sits in
            // the top left corner, away from the probes.
            scene.paint_shadow({.bounds = {{0, 0}, {4, 4}},
                                .mask = {},
                                .corner_radii = {},
                                .color = black(),
                                .blur_radius = 2});
        },
        2);
    EXPECT_EQ(image.size(), QSize(60, 40));
    // The quad from (10, 5) to (20, 15) becomes pixels 20 to 40 across and 10 to 30 down. The
    // probes lie just inside two opposite corners and, below, just outside the left and right
    // edges.
    EXPECT_TRUE(is(image, 21, 11, kQtRed));
    EXPECT_TRUE(is(image, 38, 28, kQtRed));
    EXPECT_TRUE(clear(image, 19, 20));
    EXPECT_TRUE(clear(image, 41, 20));
}

TEST_F(QtScenePainting, ScenesRenderToPngFilesAndReportWhatCannotBe) {
    const std::filesystem::path file =
        penloft::test_pictures::picture_path("scene-render.png");
    SceneBuilder builder({{0, 0}, {10, 10}});
    builder.paint_quad(quad({{0, 0}, {10, 10}}, kRed));
    ASSERT_TRUE(render_scene_png(builder.scene(), {10, 10}, 1, file.string()));
    const QImage read(QString::fromStdString(file.string()));
    EXPECT_EQ(read.size(), QSize(10, 10));
    EXPECT_TRUE(is(read, 5, 5, kQtRed));
    // Removed once it has been read back, so that the path no longer exists when the refusals
    // below are tried.
    std::filesystem::remove(file);

    // A width of 0, a scale of 0 and a width of 1e9 all fail with the same error: a picture too
    // big to make is reported in the same way as one without pixels.
    EXPECT_EQ(render_scene_png(builder.scene(), {0, 10}, 1, file.string()).error(),
              RenderError::empty_image);
    EXPECT_EQ(render_scene_png(builder.scene(), {10, 10}, 0, file.string()).error(),
              RenderError::empty_image);
    EXPECT_EQ(render_scene_png(builder.scene(), {1e9f, 10}, 1, file.string()).error(),
              RenderError::empty_image);
    // Names a file in folders that do not exist. The writer must report that, not create the
    // folders.
    const std::string unwritable = (file / "no" / "such" / "folder.png").string();
    const auto refused = render_scene_png(builder.scene(), {10, 10}, 1, unwritable);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), RenderError::cannot_write);
    EXPECT_EQ(message(refused.error()), "the PNG file cannot be written");
}

// Every kind of primitive in one picture, left in the temp folder for a person to look at.
TEST_F(QtScenePainting, EveryKindOfPrimitiveRendersIntoOnePicture) {
    const FixedFont fonts;
    const QRawFont raw = fonts.raw_font({1}, 20);
    ASSERT_TRUE(raw.isValid());
    const auto indexes = raw.glyphIndexesForString(QStringLiteral("Penloft"));
    const auto advances = raw.advancesForGlyphIndexes(indexes);
    std::vector<GlyphInstance> glyphs;
    // The glyphs are set side by side by hand: each starts where the advances of those before it
    // end, on a common baseline at y 200.
    float pen = 24;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        glyphs.push_back({indexes[i], {pen, 200}});
        pen += static_cast<float>(advances[i].x());
    }
    std::vector<uint8_t> checker;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The squares alternate with x + y: even sums are dark, odd ones light. The alpha is
            // 255 throughout, so premultiplying would not change these colours.
            const bool dark = (x + y) % 2 == 0;
            checker.insert(checker.end(), {uint8_t(dark ? 40 : 230), uint8_t(dark ? 90 : 200),
                                           uint8_t(dark ? 160 : 120), 255});
        }
    }
    const auto image = std::make_shared<ImageData>(
        ImageData{.width = 8, .height = 8, .pixels = std::move(checker)});
    SceneBuilder scene({{0, 0}, {360, 240}});
    // Primitives are painted in the order they are added, so the background that covers the whole
    // picture has to come first.
    scene.paint_quad(quad({{0, 0}, {360, 240}}, rgb(0xf4f1ea)));
    // Lies 6 lower than the card painted next, so it shows mostly below it. It must precede the
    // card, or it would darken the card's face.
    scene.paint_shadow({.bounds = {{24, 26}, {120, 70}},
                        .mask = {},
                        .corner_radii = Corners<float>::all(10),
                        .color = hsla(0, 0, 0, 0.35f),
                        .blur_radius = 12});
    scene.paint_quad(bordered({{24, 20}, {120, 70}}, white(), rgb(0xb0a898), Edges<float>::all(1),
                              BorderStyle::Solid, Corners<float>::all(10)));
    // Four different border widths meet four different radii, one of them 0, so every corner joins
    // its two sides in its own way.
    scene.paint_quad(bordered({{164, 20}, {80, 70}}, rgb(0xdde8f6), rgb(0x3b6fd8), {1, 2, 3, 4},
                              BorderStyle::Solid, {0, 16, 4, 24}));
    scene.paint_quad(bordered({{264, 20}, {72, 70}}, {}, rgb(0xc0392b), Edges<float>::all(2),
                              BorderStyle::Dashed, Corners<float>::all(12)));
    scene.paint_path(
        stroke({{{24, 120}, true}, {{80, 104}, false}, {{136, 130}, false}}, rgb(0x2d7d46), 3));
    scene.paint_path(stroke({{{24, 145}, true}, {{160, 145}, false}}, rgb(0x222222), 1, {1, 2}));
    // The points are joined so that the lines cross, which draws the star in one stroke. The last
    // point does not return to the first, so filling has to close the outline itself.
    PathPrimitive star = stroke({{{200, 105}, true},
                                 {{212, 140}, false},
                                 {{180, 118}, false},
                                 {{220, 118}, false},
                                 {{188, 140}, false}},
                                rgb(0xe0a020), 1);
    star.filled = true;
    scene.paint_path(std::move(star));
    scene.paint_underline(underline({24, 166}, 140, rgb(0xd03030), true));
    scene.paint_underline(underline({24, 176}, 140, rgb(0x3b6fd8), false));
    scene.paint_glyphs(
        {.font = {1}, .font_size = 20, .color = rgb(0x202020), .glyphs = glyphs, .mask = {}});
    scene.paint_image({.bounds = {{250, 110}, {48, 48}},
                       .mask = {},
                       .image = image,
                       .corner_radii = Corners<float>::all(8),
                       .opacity = 1});
    scene.paint_svg({.bounds = {{310, 118}, {32, 32}},
                     .mask = {},
                     .source = svg_source(kDiscSvg),
                     .color = rgb(0x8e44ad)});
    // The quad reaches past the mask on all sides, by 20 on the left and right, which is also its
    // corner radius. Its rounded corners are therefore cut off, and a half transparent rectangle
    // with square corners remains.
    scene.with_content_mask({{{250, 180}, {90, 30}}}, [&] {
        scene.with_opacity(0.5f, [&] {
            scene.paint_quad(quad({{230, 170}, {130, 60}}, rgb(0x3b6fd8), Corners<float>::all(20)));
        });
    });
    const std::filesystem::path file =
        penloft::test_pictures::picture_path("scene-primitives.png");
    // The fonts have to be passed along, or the word would be missing without any error. At scale
    // 2 the 360 x 240 scene gives a file of 720 x 480 pixels.
    ASSERT_TRUE(render_scene_png(scene.scene(), {360, 240}, 2, file.string(), &fonts));
    EXPECT_EQ(QImage(QString::fromStdString(file.string())).size(), QSize(720, 480));
}

}  // namespace
}  // namespace ui::backend_qt
