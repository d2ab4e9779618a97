/*
 * Checks components that report state: a progress bar, an alert and a title bar. Each test draws a
 * tree and inspects the resulting scene, finding parts by colour, size or primitive type, since
 * quads carry no names here. State set on the window, such as its title, shows up in the next
 * draw, so the tests draw again after changing it.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/text.h"
#include "ui/kit/alert.h"
#include "ui/kit/button.h"
#include "ui/kit/progress_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"

namespace ui::testing {
namespace {

using StatusComponentsTest = KitTest;

// The width of the quad painted in `colour`, or -1.
float width_in(const Scene& scene, const Hsla& colour) {
    // The first match wins, so the colour must not be used by another quad in the tree. The -1
    // tells a missing quad from one painted with zero width.
    for (const Quad& quad : quads(scene)) {
        if (quad.background == colour) return quad.bounds.size.width;
    }
    return -1;
}

TEST_F(StatusComponentsTest, ProgressBarFillsItsShareAndTakesOddValuesAsTheNearestEnd) {
    struct Case {
        float percent;
        float filled;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // On a 200 pixel track 25 percent is 50 pixels. Infinity fills the bar and negative infinity
    // empties it, while NaN has no nearest end and counts as empty.
    for (const Case& c : {Case{0, -1}, Case{25, 50}, Case{100, 200}, Case{140, 200}, Case{-5, -1},
                          Case{nan, -1}, Case{inf, 200}, Case{-inf, -1}}) {
        draw([&](Window&, App&) {
            return AnyElement(div().w(px(200)).child(progress_bar().value(c.percent)));
        });
        // An empty fill paints nothing.
        EXPECT_EQ(width_in(window().scene(), theme(app()).colors.progress_bar), c.filled)
            << c.percent;
    }
}

TEST_F(StatusComponentsTest, AlertShowsItsLevelIconTitleAndText) {
    for (AlertLevel level :
         {AlertLevel::info, AlertLevel::success, AlertLevel::warning, AlertLevel::error}) {
        draw([&](Window&, App&) {
            return AnyElement(div().w(px(300)).child(
                Alert("notice", level).title("Settings").text("Fixed one problem")));
        });
        EXPECT_EQ(painted_text(), "Settings|Fixed one problem");
        size_t icons = 0;
        // The icon leaves no trace in the painted text, so it is counted as an SVG primitive; each
        // level must paint exactly one.
        for (const auto& primitive : window().scene().primitives)
            icons += std::holds_alternative<SvgPrimitive>(primitive);
        EXPECT_EQ(icons, 1u);
    }
    draw([](Window&, App&) {
        return AnyElement(div().child(Alert("plain", AlertLevel::info).text("Only text")));
    });
    EXPECT_EQ(painted_text(), "Only text");
}

TEST_F(StatusComponentsTest, TitleBarShowsTheTitleEditedMarkAndButtons) {
    window().set_title("Notes");
    auto dots = [&] {
        size_t found = 0;
        for (const Quad& quad : quads(window().scene())) {
            // The edited mark is recognised by its size alone, so no other quad in the tree may
            // measure kEditedDot both ways.
            found += quad.bounds.size == Size{TitleBar::kEditedDot, TitleBar::kEditedDot};
        }
        return found;
    };
    int clicks = 0;
    auto tree = [&](Window&, App&) {
        return AnyElement(title_bar().trailing(
            Button("history").label("H").on_click([&](Window&, App&) { ++clicks; })));
    };
    draw(tree);
    EXPECT_EQ(painted_text(), "Notes|H");
    EXPECT_EQ(dots(), 0u);
    window().set_edited(true);
    draw(tree);
    EXPECT_EQ(dots(), 1u);
    click_text("H");
    EXPECT_EQ(clicks, 1);

    // A child of the caller's own takes the place of the title: the window is still called
    // "Notes", yet that is not painted.
    draw([](Window&, App&) { return AnyElement(title_bar().child(div().child(text("Own")))); });
    EXPECT_EQ(painted_text(), "Own");
}

}  // namespace
}  // namespace ui::testing
