/*
 * Follows an animated value frame by frame under a clock moved by hand. show() draws a tree that
 * calls transition() and records what it returns, and advance() moves the clock and redraws if a
 * frame was asked for. The recorded list therefore shows both the values and the number of frames
 * drawn. The transition remembers its value between draws under the same element id and name.
 */
#include "ui/kit/transition.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/canvas.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;

class TransitionTest : public KitTest {
protected:
    void show(float target,
              TransitionSpec spec = {
                  .duration = 100ms, .curve = CubicBezier::linear(), .reduced_motion = false}) {
        draw([=, this](Window&, App&) {
            // The value is sampled in the canvas's first callback; nothing is painted, so the
            // second is null. Target and spec are captured by copy because later frames run the
            // lambda after show() has returned.
            return AnyElement(canvas(
                [=, this](Bounds, Window& window, App& app) {
                    shown.push_back(
                        transition(window, app, ElementId("bar"), "width", target, spec));
                    return std::any();
                },
                nullptr));
        });
    }
    void advance(std::chrono::milliseconds step) {
        platform_.manual_dispatcher().advance_clock(step);
        redraw_if_asked();
    }

    std::vector<float> shown;
};

TEST_F(TransitionTest, StartsAtItsTargetThenMovesToANewOneOverItsDuration) {
    show(10);
    show(110);
    EXPECT_TRUE(platform_window().frame_requested()) << "a running transition asks for frames";
    advance(50ms);
    advance(60ms);
    // 10 on first sight, 10 again as the new move starts, 60 halfway, and 110 at 110 ms, held at
    // the target although the 100 ms are over.
    EXPECT_EQ(shown, (std::vector<float>{10, 10, 60, 110}));
    EXPECT_FALSE(platform_window().frame_requested()) << "a finished one does not";
}

TEST_F(TransitionTest, ANewTargetPartWayStartsFromWhatIsShown) {
    show(0);
    show(100);
    advance(50ms);
    show(0);
    advance(50ms);
    // The second move starts from the 50 on screen and takes the full 100 ms again, so 50 ms later
    // it is at 25.
    EXPECT_EQ(shown, (std::vector<float>{0, 0, 50, 50, 25}));
}

// Each way to ask for less motion: the transition's own TransitionSpec, or the desktop's setting.
TEST_F(TransitionTest, ReducedMotionJumpsToTheTargetAndAsksForNoFrames) {
    struct Case {
        const char* asked_by;
        bool in_transition;
        bool on_desktop;
    };
    for (const Case& c : {Case{"the transition", true, false}, Case{"the desktop", false, true}}) {
        SCOPED_TRACE(c.asked_by);
        // The element's value lives on from the first case, which ended at 100, so in the second
        // case even the opening 0 is a jump.
        shown.clear();
        platform_.reduce_motion = c.on_desktop;
        const TransitionSpec timing{
            .duration = 100ms, .curve = CubicBezier::ease_out(), .reduced_motion = c.in_transition};
        show(0, timing);
        show(100, timing);
        // A frame the change of the view asked for may draw it again, and is the last.
        redraw_if_asked();
        EXPECT_FALSE(platform_window().frame_requested());
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0], 0);
        EXPECT_TRUE(std::all_of(shown.begin() + 1, shown.end(), [](float v) { return v == 100; }))
            << "the target at once";
    }
}

TEST_F(TransitionTest, NoAnimationSettingJumpsAndAsksForNoFrames) {
    EXPECT_FALSE(no_animation(app()));
    show(0);
    show(100);
    advance(50ms);
    set_no_animation(app(), true);
    redraw_if_asked();
    EXPECT_FALSE(platform_window().frame_requested()) << "part-way, it ends at once";
    show(20);
    EXPECT_FALSE(platform_window().frame_requested()) << "a new target is shown at once";
    set_no_animation(app(), false);
    show(20);
    EXPECT_FALSE(platform_window().frame_requested()) << "turned back on, nothing replays";
    show(120);
    advance(50ms);
    // The 100 is the running move cut short, the three 20s are the jump, the redraw with animation
    // back on and the start of the last move, and 70 is halfway from 20 to 120.
    EXPECT_EQ(shown, (std::vector<float>{0, 0, 50, 100, 20, 20, 20, 70}));
}

TEST(CubicBezierTest, EaseOutRisesFastThenSettles) {
    const CubicBezier ease = CubicBezier::ease_out();
    EXPECT_FLOAT_EQ(ease.at(0), 0);
    EXPECT_NEAR(ease.at(1), 1, 1e-5);
    // A linear curve would be at 0.5 here.
    EXPECT_GT(ease.at(0.5f), 0.6f);
    EXPECT_NEAR(CubicBezier::linear().at(0.3f), 0.3f, 1e-4);
}

}  // namespace
}  // namespace ui::testing
