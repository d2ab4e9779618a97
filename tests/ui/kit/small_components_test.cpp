/*
 * Draws small kit components one at a time and checks them from outside, through the painted
 * quads, the painted text or a handler's count. Every test builds its own tree with draw() and
 * shares nothing with the others.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/kit/alert.h"
#include "ui/kit/link.h"
#include "ui/kit/progress_bar.h"
#include "ui/kit/theme.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using SmallComponentsTest = KitTest;

TEST_F(SmallComponentsTest, ProgressBarFillsItsShareOfTheTrack) {
    struct Case {
        float percent;
        float width;
    };
    // Out-of-range values clamp to the ends of the 200 pixel track, so 150 gives 200. NaN must
    // count as empty; a NaN width would fail the comparison, as NaN equals nothing.
    for (const Case& c : {Case{50, 100}, Case{-5, 0}, Case{150, 200},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        draw([&](Window&, App&) {
            return AnyElement(div().w(Pixels{200}).child(ProgressBar(c.percent)));
        });
        float filled = 0;  // an empty fill paints nothing
        for (const Quad& quad : quads(window().scene())) {
            if (quad.background == theme(app()).colors.progress_bar)
                filled = quad.bounds.size.width;
        }
        EXPECT_EQ(filled, c.width) << c.percent;
    }
}

TEST_F(SmallComponentsTest, AlertShowsItsTitleAndMessage) {
    draw([](Window&, App&) {
        return AnyElement(
            div()
                .w(Pixels{300})
                .child(Alert("Unreadable.").title("Problem").variant(AlertVariant::error)));
    });
    // The title is painted first, although the message is the constructor's argument.
    EXPECT_EQ(painted_text(), "Problem|Unreadable.");
}

TEST_F(SmallComponentsTest, LinkRunsItsHandlerWhenClicked) {
    int opened = 0;
    draw([&](Window&, App&) {
        return AnyElement(
            div().child(Link("help", "Help").on_click([&](Window&, App&) { ++opened; })));
    });
    click_text("Help");
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace ui::testing
