/*
 * Checks how painted primitives are collected into a scene. Content masks and opacity nest through
 * callbacks: each level combines with the one around it and is undone when its callback returns.
 * Painting stamps the current mask and opacity onto a primitive and drops it when nothing of it
 * could show. The finished list is read in place or taken out, which leaves the builder empty.
 */
#include "ui/paint/scene_builder.h"

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

const Bounds kViewport{{0, 0}, {800, 600}};

// A borderless, square-cornered quad. The mask is left empty because painting replaces it with the
// builder's current one.
Quad filled(Bounds bounds, Hsla colour = black()) {
    return {.bounds = bounds,
            .mask = {},
            .background = colour,
            .border_color = {},
            .border_widths = {},
            .border_style = BorderStyle::Solid,
            .corner_radii = {}};
}

const Quad& only_quad(const Scene& scene) {
    // A wrong count is reported without stopping the test; on an empty scene, at(0) then throws
    // rather than reading past the end. The returned reference points into the scene and is valid
    // only as long as that is.
    EXPECT_EQ(scene.primitives.size(), 1u);
    return std::get<Quad>(scene.primitives.at(0));
}

TEST(SceneBuilder, MasksNestByIntersectionAndUnwind) {
    SceneBuilder builder(kViewport);
    builder.with_content_mask({{{100, 100}, {300, 300}}}, [&] {
        builder.with_content_mask({{{50, 200}, {200, 500}}}, [&] {
            // The outer mask spans 100 to 400 on both axes, the inner one 50 to 250 across and 200
            // to 700 down. They share 100 to 250 and 200 to 400.
            EXPECT_EQ(builder.content_mask().bounds, (Bounds{{100, 200}, {150, 200}}));
            builder.paint_quad(filled({{120, 220}, {10, 10}}));
        });
        EXPECT_EQ(builder.content_mask().bounds, (Bounds{{100, 100}, {300, 300}}));
    });
    EXPECT_EQ(builder.content_mask().bounds, kViewport);
    // The quad keeps the nested mask it was painted under, although both callbacks have returned
    // by now.
    EXPECT_EQ(only_quad(builder.scene()).mask.bounds, (Bounds{{100, 200}, {150, 200}}));
}

TEST(SceneBuilder, AMaskOutsideTheViewportLeavesNothingToPaint) {
    SceneBuilder builder(kViewport);
    builder.with_content_mask({{{900, 0}, {100, 100}}}, [&] {
        EXPECT_TRUE(builder.content_mask().bounds.is_empty());
        // The quad lies within the requested mask, so it is the viewport, ending at x 800, that
        // rules it out.
        builder.paint_quad(filled({{900, 0}, {50, 50}}));
    });
    EXPECT_TRUE(builder.scene().primitives.empty());
}

TEST(SceneBuilder, OpacityMultipliesIntoEveryColourAndUnwinds) {
    SceneBuilder builder(kViewport);
    builder.with_opacity(0.5f, [&] {
        builder.with_opacity(0.5f, [&] {
            EXPECT_FLOAT_EQ(builder.opacity(), 0.25f);
            Quad quad = filled({{0, 0}, {10, 10}}, hsla(0, 0, 0, 0.8f));
            quad.border_color = white();
            builder.paint_quad(quad);
            // The image needs a non-null pointer here, since one without pixels is dropped
            // whatever its opacity.
            builder.paint_image({.bounds = {{0, 0}, {10, 10}},
                                 .mask = {},
                                 .image = std::make_shared<ImageData>(),
                                 .corner_radii = {},
                                 .opacity = 0.5f});
        });
    });
    EXPECT_FLOAT_EQ(builder.opacity(), 1);
    const auto& primitives = builder.scene().primitives;
    ASSERT_EQ(primitives.size(), 2u);
    const Quad& quad = std::get<Quad>(primitives[0]);
    // Two levels of 0.5 make 0.25, multiplied into each primitive's own value: 0.8 gives 0.2,
    // opaque white 0.25 and the image's 0.5 gives 0.125.
    EXPECT_FLOAT_EQ(quad.background.a, 0.2f);
    EXPECT_FLOAT_EQ(quad.border_color.a, 0.25f);
    EXPECT_FLOAT_EQ(std::get<ImagePrimitive>(primitives[1]).opacity, 0.125f);
}

TEST(SceneBuilder, DropsWhatLiesOutsideTheMaskOrCannotBeSeen) {
    // Spans 100 to 200 on both axes; the coordinates in the cases below are chosen around these
    // edges.
    const Bounds mask{{100, 100}, {100, 100}};
    const auto underline = [](Point origin, bool wavy) {
        return Underline{.origin = origin,
                         .width = 50,
                         .thickness = 1,
                         .color = black(),
                         .wavy = wavy,
                         .mask = {}};
    };
    const auto path = [](std::vector<PathPrimitive::Vertex> vertices) {
        return PathPrimitive{.vertices = std::move(vertices),
                             .mask = {},
                             .color = black(),
                             .stroke_width = 1,
                             .dash = {},
                             .filled = false};
    };
    struct Case {
        const char* name;
        // Takes the builder as an argument because the loop makes a fresh one for each case. The
        // generic lambdas below convert to this signature.
        std::function<void(SceneBuilder&)> paint;
        bool kept;
    };
    const Case cases[] = {
        {"quad inside",
         [](auto& b) {
             b.paint_quad(filled({{120, 120}, {10, 10}}));
         },
         true},
        {"quad overlapping",
         [](auto& b) {
             b.paint_quad(filled({{190, 190}, {50, 50}}));
         },
         true},
        {"quad beside",
         [](auto& b) {
             // Starts exactly where the mask ends. Touching edges share no area, so this counts as
             // outside.
             b.paint_quad(filled({{200, 100}, {50, 50}}));
         },
         false},
        {"transparent quad",
         [](auto& b) {
             b.paint_quad(filled({{120, 120}, {10, 10}}, {}));
         },
         false},
        {"shadow whose blur reaches in",
         [](auto& b) {
             // The box starts 5 past the mask's right edge with a blur radius of 4, so the reach
             // tested must be greater than the blur radius itself.
             b.paint_shadow({.bounds = {{205, 120}, {10, 10}},
                             .mask = {},
                             .corner_radii = {},
                             .color = black(),
                             .blur_radius = 4});
         },
         true},
        {"shadow far off",
         [](auto& b) {
             b.paint_shadow({.bounds = {{300, 120}, {10, 10}},
                             .mask = {},
                             .corner_radii = {},
                             .color = black(),
                             .blur_radius = 4});
         },
         false},
        {"horizontal line on the mask's top edge",
         [&](auto& b) {
             // The points alone span no height and would make an empty box. The stroke width of 1
             // gives the line its extent, from 99.5 to 100.5.
             b.paint_path(path({{{110, 100}, true}, {{150, 100}, false}}));
         },
         true},
        {"path above",
         [&](auto& b) {
             b.paint_path(path({{{110, 50}, true}, {{150, 60}, false}}));
         },
         false},
        {"empty path", [&](auto& b) { b.paint_path(path({})); }, false},
        {"wave just below the mask swings into it",
         [&](auto& b) {
             // The origin is 1 below the mask's bottom edge at 200, so only the swing above the
             // origin brings it inside. The straight underline at the same place has no swing and
             // is dropped.
             b.paint_underline(underline({120, 201}, true));
         },
         true},
        {"solid underline just below",
         [&](auto& b) {
             b.paint_underline(underline({120, 201}, false));
         },
         false},
        {"glyph run without glyphs",
         [](auto& b) {
             b.paint_glyphs(
                 {.font = {}, .font_size = 12, .color = black(), .glyphs = {}, .mask = {}});
         },
         false},
        {"image without pixels",
         [](auto& b) {
             // Placed well inside the mask, as is the svg below, so the null pointer is the sole
             // reason to drop it.
             b.paint_image({.bounds = {{120, 120}, {10, 10}},
                            .mask = {},
                            .image = nullptr,
                            .corner_radii = {},
                            .opacity = 1});
         },
         false},
        {"svg without source",
         [](auto& b) {
             b.paint_svg({.bounds = {{120, 120}, {10, 10}},
                          .mask = {},
                          .source = nullptr,
                          .color = black()});
         },
         false},
    };
    for (const auto& c : cases) {
        SceneBuilder builder(kViewport);
        builder.with_content_mask({mask}, [&] { c.paint(builder); });
        EXPECT_EQ(builder.scene().primitives.size(), c.kept ? 1u : 0u) << c.name;
        for (const auto& primitive : builder.scene().primitives) {
            // Each primitive type has its own mask member, so one generic visitor covers them all.
            // The primitives were built with an empty mask, which shows that painting filled it
            // in.
            std::visit([&](const auto& p) { EXPECT_EQ(p.mask.bounds, mask) << c.name; }, primitive);
        }
    }
}

TEST(SceneBuilder, TakeHandsOverTheSceneAndStartsAfresh) {
    SceneBuilder builder(kViewport);
    builder.paint_quad(filled({{0, 0}, {10, 10}}));
    builder.paint_quad(filled({{20, 0}, {10, 10}}, white()));
    const Scene taken = builder.take();
    ASSERT_EQ(taken.primitives.size(), 2u);
    // White was painted second, so this also pins the paint order in the scene handed over.
    EXPECT_EQ(std::get<Quad>(taken.primitives[1]).background, white());
    EXPECT_TRUE(builder.scene().primitives.empty());
}

}  // namespace
}  // namespace ui
