#include "ui/kit/transition.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/kit/easing.h"

namespace ui::testing {
namespace {

using namespace std::chrono_literals;

TEST(CubicBezier, FollowsTheNamedCurves) {
    struct Case {
        const char* name;
        CubicBezier curve;
        float progress;
        float expected;
    };
    for (const Case& c : {
             Case{"linear", kLinear, 0.25f, 0.25f},
             Case{"ease-in at its middle", kEaseIn, 0.5f, 0.3153f},
             Case{"ease-out at its middle", kEaseOut, 0.5f, 0.6847f},
             Case{"ease-in-out at its middle", kEaseInOut, 0.5f, 0.5f},
             Case{"a fast start", CubicBezier{0.2f, 0, 0, 1}, 0.5f, 0.8778f},
             Case{"before the start", kEaseOut, -1, 0},
             Case{"past the end", kEaseIn, 3, 1},
         }) {
        EXPECT_NEAR(c.curve.at(c.progress), c.expected, 1e-3) << c.name;
    }
}

class TransitionTest : public KitTest {
protected:
    // Draws a frame in which the transition "width" heads for `target`; answers its value.
    float frame(float target) {
        float shown = -1;
        draw_frame([&](Window& window, App& app) {
            shown = transition(window, app, "width", target, 100ms, kLinear);
            return AnyElement(div().w(px(shown)));
        });
        return shown;
    }
    // Draws as the platform does, so that what the frame asks for shows alone afterwards.
    void draw_frame(std::function<AnyElement(Window&, App&)> build) {
        view_->update(app(), [&](TreeView& view, Context<TreeView>&) { view.build = build; });
        platform_window().request_frame();
        platform_window().run_frame();
    }
    void advance(std::chrono::milliseconds step) {
        platform_.manual_dispatcher().advance_clock(step);
    }
};

TEST_F(TransitionTest, MovesToEachNewTargetOverItsDurationOnAnimationFrames) {
    EXPECT_EQ(frame(0), 0) << "the first frame starts at the target";
    EXPECT_FALSE(platform_window().frame_requested());

    EXPECT_EQ(frame(100), 0);
    EXPECT_TRUE(platform_window().frame_requested());
    advance(25ms);
    EXPECT_FLOAT_EQ(frame(100), 25);
    advance(25ms);
    EXPECT_FLOAT_EQ(frame(100), 50);

    // Turning back part-way sets out from where it stands.
    EXPECT_FLOAT_EQ(frame(0), 50);
    advance(50ms);
    EXPECT_FLOAT_EQ(frame(0), 25);
    advance(60ms);
    EXPECT_EQ(frame(0), 0);
    EXPECT_FALSE(platform_window().frame_requested()) << "an ended transition asks for no frame";
}

TEST_F(TransitionTest, NoAnimationSettingEndsTransitionsAtOnce) {
    frame(0);
    EXPECT_EQ(frame(100), 0);
    set_reduced_motion(app(), true);
    EXPECT_EQ(frame(100), 100) << "a running transition ends";
    EXPECT_EQ(frame(40), 40) << "a new target is taken at once";
    EXPECT_FALSE(platform_window().frame_requested());
}

TEST_F(TransitionTest, FrameWithoutTheTransitionLetsItGo) {
    frame(0);
    frame(100);
    draw_frame([](Window&, App&) { return AnyElement(div()); });
    EXPECT_EQ(frame(30), 30);
}

TEST_F(TransitionTest, ColoursTakeTheShortWayRoundTheHue) {
    const Hsla red_side{0.95f, 1, 0.5f, 1};
    const Hsla orange_side{0.05f, 1, 0.5f, 1};
    Hsla shown;
    auto colour_frame = [&](const Hsla& target) {
        draw_frame([&](Window& window, App& app) {
            shown = transition(window, app, "track", target, 100ms, kLinear);
            return AnyElement(div().bg(shown));
        });
    };
    colour_frame(red_side);
    colour_frame(orange_side);
    advance(50ms);
    colour_frame(orange_side);
    EXPECT_NEAR(std::min(shown.h, 1 - shown.h), 0, 1e-4) << shown.h;
    advance(50ms);
    colour_frame(orange_side);
    EXPECT_EQ(shown, orange_side);
}

}  // namespace
}  // namespace ui::testing
