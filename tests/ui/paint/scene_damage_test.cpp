/*
 * Checks which areas must be repainted when one scene replaces another. Pairs of scenes are built
 * that differ in a known way, and the returned rectangles are tested for covering what changed
 * and, in places, for sparing what did not. Some scenes come from the builder, which sets the
 * masks; others are assembled as plain lists, where each primitive needs its mask set by hand. The
 * order of primitives matters throughout, as it decides what paints over what.
 */
#include "ui/paint/scene_damage.h"

#include <functional>

#include <gtest/gtest.h>

#include "ui/paint/scene_builder.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

const Bounds kViewport{{0, 0}, {800, 600}};

Quad filled(Bounds bounds, Hsla colour = black()) {
    return {.bounds = bounds,
            .mask = {},
            .background = colour,
            .border_color = {},
            .border_widths = {},
            .border_style = BorderStyle::Solid,
            .corner_radii = {}};
}

GlyphRun glyphs(Point origin, size_t count) {
    GlyphRun run{.font = FontId{1}, .font_size = 16, .color = black(), .glyphs = {}, .mask = {}};
    // Glyphs sit 8 apart and are numbered from 0, so a longer run with the same origin begins with
    // exactly the shorter run's glyphs.
    for (size_t i = 0; i < count; ++i)
        run.glyphs.push_back({static_cast<uint32_t>(i), {origin.x + 8 * i, origin.y}});
    return run;
}

// A window: its background, a toolbar, a line of text in a field, and the field's caret.
Scene window(std::function<void(SceneBuilder&)> edit = {}) {
    SceneBuilder builder(kViewport);
    builder.paint_quad(filled(kViewport, rgb(0xffffff)));
    builder.paint_quad(filled({{0, 0}, {800, 40}}, rgb(0xeeeeee)));
    builder.with_content_mask({{{100, 100}, {300, 24}}}, [&] {
        builder.paint_glyphs(glyphs({104, 118}, 10));
        // The edit runs after the text and inside the field's mask, so what it adds is clipped to
        // the field and paints over the text. The quad below still follows it in the list.
        if (edit) edit(builder);
    });
    builder.paint_quad(filled({{10, 500}, {20, 20}}, rgb(0x3366ff)));
    return builder.take();
}

bool covers(const std::vector<Bounds>& areas, const Bounds& bounds) {
    // One area has to contain the bounds whole; several areas that cover them only together do not
    // count.
    for (const Bounds& area : areas) {
        if (area.intersect(bounds) == bounds) return true;
    }
    return false;
}

TEST(SceneDamage, OnlyWhatChangedIsDamaged) {
    EXPECT_TRUE(damaged_areas(window(), window()).empty()) << "an unchanged frame";

    // A typed character: the field's text grows, and the field's mask holds the damage.
    const Scene typed = [] {
        // Repeats window() with 11 glyphs in place of 10, everything else being equal.
        SceneBuilder builder(kViewport);
        builder.paint_quad(filled(kViewport, rgb(0xffffff)));
        builder.paint_quad(filled({{0, 0}, {800, 40}}, rgb(0xeeeeee)));
        builder.with_content_mask({{{100, 100}, {300, 24}}}, [&] {
            builder.paint_glyphs(glyphs({104, 118}, 11));
        });
        builder.paint_quad(filled({{10, 500}, {20, 20}}, rgb(0x3366ff)));
        return builder.take();
    }();
    const auto areas = damaged_areas(window(), typed);
    ASSERT_EQ(areas.size(), 1u);
    // The roles are swapped here: the field is the covering area and the damage is what must fit
    // inside it.
    EXPECT_TRUE(covers({Bounds{{100, 100}, {300, 24}}}, areas.front()))
        << "inside the field's mask";
    // 11 glyphs of 8 make 88, so the damage takes in the whole run and not just the new glyph at x
    // 184.
    EXPECT_TRUE(covers(areas, {{104, 110}, {88, 10}})) << "over the changed glyphs";

    // A caret blink: the caret appears inside the field, and only there.
    const Quad caret = filled({{184, 104}, {1.5f, 16}});
    const auto blink =
        damaged_areas(window(), window([&](SceneBuilder& b) { b.paint_quad(caret); }));
    ASSERT_EQ(blink.size(), 1u);
    // The bounds match exactly, so the width of 1.5 is not rounded out. The added caret also moves
    // the last quad one place down the list, and that quad must still count as unchanged.
    EXPECT_EQ(blink.front(), caret.bounds);
}

// A column of text lines under a header and above a status line, as a document window paints.
Scene page(const std::function<void(std::vector<Primitive>&)>& edit) {
    // The header is at index 0, the text lines at 1 to 20 and the status line at 21. The tests
    // edit by these positions, so adding or moving an entry here means changing their indices.
    std::vector<Primitive> list;
    Quad header = filled({{0, 0}, {800, 20}});
    header.mask = {kViewport};
    list.push_back(header);
    for (int line = 0; line < 20; ++line) {
        GlyphRun run = glyphs({40, 60 + 24.0f * line}, 30);
        run.mask = {kViewport};
        list.push_back(run);
    }
    Quad status = filled({{0, 580}, {800, 20}});
    status.mask = {kViewport};
    list.push_back(status);
    edit(list);
    return Scene{std::move(list)};
}

TEST(SceneDamage, WhatBothScenesPaintInTheSameOrderBetweenChangesIsSpared) {
    const Bounds header{{0, 0}, {800, 20}};
    const Bounds line5{{40, 160}, {230, 30}};
    const Bounds status{{0, 580}, {800, 20}};
    // Lies in the text between the changes, so one rectangle stretched from the first change to
    // the last would hit it.
    const Bounds untouched{{40, 400}, {200, 10}};
    const auto recolour = [](size_t at) {
        // The index must hold a quad when the edit runs; std::get throws on a glyph run.
        return [at](std::vector<Primitive>& list) { std::get<Quad>(list[at]).background = rgb(0xff0000); };
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<Primitive>&)> edit;
        std::vector<Bounds> damaged;
        std::vector<Bounds> spared;
    };
    const Case cases[] = {
        {"the header and the status line change",
         [&](std::vector<Primitive>& list) {
             recolour(0)(list);
             recolour(21)(list);
         },
         {header, status},
         {untouched, line5}},
        {"a line gains a glyph and the status line changes",
         [&](std::vector<Primitive>& list) {
             // Continues the run: 30 glyphs from x 40 end at 40 + 30 * 8 = 280.
             std::get<GlyphRun>(list[6]).glyphs.push_back({99, {280, 180}});
             recolour(21)(list);
         },
         {line5, status},
         {untouched, header}},
        {"a caret is added over a line and the header changes",
         [&](std::vector<Primitive>& list) {
             recolour(0)(list);
             Quad caret = filled({{100, 160}, {2, 20}});
             caret.mask = {kViewport};
             // Everything from index 6 on moves down by one, so comparing the lists position by
             // position would see every later line as changed.
             list.insert(list.begin() + 6, caret);
         },
         {header, {{100, 160}, {2, 20}}},
         {untouched, status}},
        {"a line is removed and another changes",
         [&](std::vector<Primitive>& list) {
             list.erase(list.begin() + 6);
             // With one line gone, the status line has moved from 21 to 20.
             recolour(20)(list);
         },
         {line5, status},
         {untouched, header}},
    };
    for (const Case& c : cases) {
        // The empty edit gives the unchanged page to compare against.
        const auto areas = damaged_areas(page([](auto&) {}), page(c.edit));
        for (const Bounds& area : c.damaged)
            EXPECT_TRUE(covers(areas, area)) << c.name;
        for (const Bounds& area : c.spared) {
            // Checks every area against every spared box, because a single stray overlap means a
            // needless repaint.
            for (const Bounds& damaged : areas)
                EXPECT_TRUE(damaged.intersect(area).is_empty()) << c.name;
        }
    }
}

TEST(SceneDamage, TwoOverlappingPrimitivesThatSwapPlacesDamageTheirOverlap) {
    // Both scenes hold the same red and blue quads, so a comparison that ignores order would find
    // no change between them. They overlap from 120 to 150 on both axes, where the top colour
    // differs. The status line changes colour as well, so the swap has to be noticed beside
    // another change.
    const auto overlapping = [](bool red_on_top) {
        Quad red = filled({{100, 100}, {50, 50}}, rgb(0xff0000));
        Quad blue = filled({{120, 120}, {50, 50}}, rgb(0x0000ff));
        red.mask = blue.mask = {kViewport};
        Quad status = filled({{0, 580}, {800, 20}}, rgb(red_on_top ? 0x111111 : 0x222222));
        status.mask = {kViewport};
        Scene scene;
        scene.primitives = red_on_top ? std::vector<Primitive>{blue, red, status}
                                      : std::vector<Primitive>{red, blue, status};
        return scene;
    };
    EXPECT_TRUE(covers(damaged_areas(overlapping(false), overlapping(true)), {{120, 120}, {30, 30}}));
}

TEST(SceneDamage, AreasReachAsFarAsThePrimitivesPaint) {
    struct Case {
        const char* name;
        Primitive primitive;
        // A lower bound: the damage may be larger, but a smaller one would leave stale pixels
        // behind.
        Bounds must_cover;
    };
    const Bounds box{{200, 200}, {100, 50}};
    const Case cases[] = {
        {"a shadow spreads by its blur",
         Shadow{.bounds = box,
                .mask = {kViewport},
                .corner_radii = {},
                .color = black(),
                .blur_radius = 10},
         {{175, 175}, {150, 100}}},
        {"a stroke reaches half its width past its points",
         PathPrimitive{.vertices = {{{200, 200}, true}, {{300, 200}, false}},
                       .mask = {kViewport},
                       .color = black(),
                       .stroke_width = 4,
                       .dash = {},
                       .filled = false},
         {{198, 198}, {104, 4}}},
        {"glyphs reach above their baseline",
         [] {
             GlyphRun run = glyphs({200, 220}, 3);
             run.mask = {kViewport};
             return Primitive(run);
         }(),
         {{200, 206}, {30, 18}}},
        {"a wavy underline swings around its origin",
         Underline{.origin = {200, 230},
                   .width = 80,
                   .thickness = 1,
                   .color = black(),
                   .wavy = true,
                   .mask = {kViewport}},
         {{200, 229}, {80, 2}}},
    };
    for (const Case& c : cases) {
        const Scene empty;
        Scene painted;
        painted.primitives.push_back(c.primitive);
        // Something that appears and something that vanishes need the same area repainted, so both
        // directions are checked.
        EXPECT_TRUE(covers(damaged_areas(empty, painted), c.must_cover)) << c.name;
        EXPECT_TRUE(covers(damaged_areas(painted, empty), c.must_cover)) << c.name << ", removed";
    }
}

TEST(SceneDamage, ManyScatteredChangesAreCoveredByAFewAreas) {
    Scene before;
    Scene after;
    std::vector<Bounds> cells;
    for (int i = 0; i < 40; ++i) {
        // Steps of 19 and 13 keep the 5 by 5 cells apart, and the last one, at 741 and 507, is
        // still inside the viewport.
        const Bounds cell{{static_cast<float>(i * 19), static_cast<float>(i * 13)}, {5, 5}};
        cells.push_back(cell);
        Quad quad = filled(cell);
        quad.mask = {kViewport};
        // The list stores a copy, so the recolouring below affects the later scene alone.
        before.primitives.push_back(quad);
        quad.background = rgb(0xff0000);
        after.primitives.push_back(quad);
    }
    const auto areas = damaged_areas(before, after);
    // With 40 separate changes and at most 8 areas, neighbours have to be merged, at the cost of
    // repainting some unchanged space between them.
    EXPECT_LE(areas.size(), 8u);
    for (const Bounds& cell : cells)
        EXPECT_TRUE(covers(areas, cell)) << cell.origin.x << ", " << cell.origin.y;
}

}  // namespace
}  // namespace ui
