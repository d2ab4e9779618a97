/*
 * Drives a window through whole frames and checks what is drawn on top of, or in addition to, the
 * normal tree: tooltips, deferred elements, animation frames and redraws after a notification.
 * Each test hands draw a lambda that builds the tree, then moves the mouse, clicks or advances a
 * manual clock. After that, redraw_if_asked both draws a pending frame and reports whether the
 * window wanted one, so its result is often the thing under test. What was painted is read back
 * from the window's scene as quads.
 */
#include <chrono>
#include <vector>

#include "element_fixture.h"
#include "ui/element/canvas.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using OverlayTest = ElementTest;

// The elements that own the tooltips paint no background of their own, so in the tooltip tests a
// quad in the scene can come from the tooltip alone.
const Hsla kTip = rgb(0xffeeaa);

TEST_F(OverlayTest, TooltipShowsAfterTheMouseRestsAndGoesWhenItLeaves) {
    auto build = [&](Window&, App&) -> AnyElement {
        return div().size_full().child(
            div().id("button").w(Pixels{100}).h(Pixels{40}).tooltip([](Window&, App&) {
                return AnyElement(div().w(Pixels{60}).h(Pixels{20}).bg(kTip));
            }));
    };
    // The first frame is drawn with the mouse outside the 100 by 40 button, so the move to (10,
    // 10) is what enters it and starts the rest.
    move_to({300, 200});
    draw(build);
    move_to({10, 10});
    redraw_if_asked();
    EXPECT_TRUE(quads(window().scene()).empty()) << "no tooltip before the delay";

    // The delay ends within these 600 ms. Nothing else happens in between, so the frame asserted
    // next must have been asked for by the timer, not by a mouse move.
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(600));
    ASSERT_TRUE(redraw_if_asked());
    const auto shown = quads(window().scene());
    ASSERT_EQ(shown.size(), 1u);
    // Below the mouse, over everything, at its own size.
    EXPECT_EQ(shown[0].bounds, (Bounds{{10, 30}, {60, 20}}));

    move_to({300, 200});
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_TRUE(quads(window().scene()).empty());
}

TEST_F(OverlayTest, APressHidesTheTooltipUntilTheMouseLeaves) {
    auto build = [&](Window&, App&) -> AnyElement {
        return div().size_full().child(
            div().id("button").w(Pixels{100}).h(Pixels{40}).tooltip([](Window&, App&) {
                return AnyElement(div().w(Pixels{60}).h(Pixels{20}).bg(kTip));
            }));
    };
    // Runs the clock past the delay and answers whether a tooltip was painted. The result of the
    // redraw is dropped because a suppressed tooltip may leave nothing to redraw.
    const auto tooltip_after_rest = [&] {
        platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(600));
        redraw_if_asked();
        return !quads(window().scene()).empty();
    };
    move_to({300, 200});
    draw(build);
    // Pressed before the delay ran out, and pressed while shown.
    move_to({10, 10});
    click({10, 10});
    EXPECT_FALSE(tooltip_after_rest());
    // (20, 10) is still inside the button, so this move must not count as leaving it.
    move_to({20, 10});
    EXPECT_FALSE(tooltip_after_rest()) << "still over the button it was pressed on";

    // Leaving the button ends the suppression. The frame drawn here lets the window see the mouse
    // outside before it comes back for the second half, where the press comes while the tooltip
    // shows.
    move_to({300, 200});
    redraw_if_asked();
    move_to({10, 10});
    ASSERT_TRUE(tooltip_after_rest());
    click({10, 10});
    redraw_if_asked();
    EXPECT_TRUE(quads(window().scene()).empty());
}

TEST_F(OverlayTest, TooltipsNearTheRightOrBottomEdgeOpenOnTheSideThatKeepsThemInside) {
    struct Case {
        const char* name;
        Point rest;
        Bounds expected;
    };
    // A 60 by 20 tooltip in the 400 by 300 window; the pointer's arrow is 20 high.
    const std::vector<Case> cases{
        {"room below and to the right", {200, 100}, {{200, 120}, {60, 20}}},
        {"near the right edge: ends at the pointer", {370, 100}, {{310, 120}, {60, 20}}},
        {"near the bottom edge: above the pointer", {200, 285}, {{200, 265}, {60, 20}}},
        {"in the bottom right corner", {390, 295}, {{330, 275}, {60, 20}}},
    };
    // The preferred place is 20 below the pointer with the left edges aligned. At x 370 the
    // tooltip would end at 430, past 400, so it ends at the pointer instead: 370 - 60 = 310. At y
    // 285 it would end at 325, past 300, so it goes above: 285 - 20 = 265. The corner case applies
    // both rules.
    for (const Case& c : cases) {
        // A fresh element for each case, whose tooltip has not shown yet.
        draw([&](Window&, App&) -> AnyElement {
            return div().size_full().id(c.name).tooltip([](Window&, App&) {
                return AnyElement(div().w(Pixels{60}).h(Pixels{20}).bg(kTip));
            });
        });
        move_to(c.rest);
        redraw_if_asked();
        platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(600));
        ASSERT_TRUE(redraw_if_asked()) << c.name;
        const auto shown = quads(window().scene());
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].bounds, c.expected) << c.name;
    }
}

TEST_F(OverlayTest, DeferredElementsDrawOverTheRestAndTakeTheMouseFirst) {
    std::vector<std::string> pressed;
    auto build = [&](Window&, App&) -> AnyElement {
        return div()
            .size_full()
            .child(
                canvas(nullptr,
                       [&](Bounds, std::any&, Window& window, App&) {
                           // The canvas comes before the page box in the tree, so without deferral
                           // the black box would be painted over the menu. Placed at (20, 20), the
                           // menu covers 20 to 70 on both axes.
                           window.defer_draw(
                               AnyElement(div()
                                              .w(Pixels{50})
                                              .h(Pixels{50})
                                              .bg(white())
                                              .occlude()
                                              .on_mouse_down(MouseButton::left,
                                                             [&](const MouseDown&, Window&, App&) {
                                                                 pressed.push_back("menu");
                                                             })),
                               {20, 20});
                       })
                    .w(Pixels{10})
                    .h(Pixels{10}))
            .child(div()
                       .w(Pixels{200})
                       .h(Pixels{200})
                       .bg(black())
                       .on_mouse_down(MouseButton::left, [&](const MouseDown&, Window&, App&) {
                           pressed.push_back("page");
                       }));
    };
    draw(build);
    const auto painted = quads(window().scene());
    ASSERT_EQ(painted.size(), 2u);
    // The quad painted last lies on top, and it has to be the white menu.
    EXPECT_EQ(painted.back().background, white());
    click({30, 30});
    click({150, 150});
    // Both clicks fall inside the page box, but the first also hits the menu, whose occlude keeps
    // the press from going on to the page. Without it the list would hold an extra "page".
    EXPECT_EQ(pressed, (std::vector<std::string>{"menu", "page"}));
}

TEST_F(OverlayTest, AnimationFrameAsksForTheNextFrame) {
    int frames = 0;
    bool animating = true;
    auto build = [&](Window&, App&) -> AnyElement {
        return canvas(nullptr, [&](Bounds, std::any&, Window& window, App&) {
            ++frames;
            if (animating) window.request_animation_frame();
        });
    };
    draw(build);
    EXPECT_TRUE(redraw_if_asked());
    // Frame two was drawn while still animating, so it has already asked for frame three. Clearing
    // the flag now cannot cancel that: frame three still runs, asks for nothing, and the redraw
    // after it finds no request.
    animating = false;
    EXPECT_TRUE(redraw_if_asked());
    EXPECT_FALSE(redraw_if_asked());
    EXPECT_EQ(frames, 3);
}

TEST_F(OverlayTest, ANotifiedViewRedrawsItsWindow) {
    draw([](Window&, App&) -> AnyElement { return div(); });
    // The frame the window asked for when it got its root.
    redraw_if_asked();
    // The window has to be idle first, or the redraw checked at the end could stem from an earlier
    // request instead of the notification.
    EXPECT_FALSE(redraw_if_asked());
    view_->update(app(), [](TreeView&, Context<TreeView>& cx) { cx.notify(); });
    EXPECT_TRUE(redraw_if_asked());
}

}  // namespace
}  // namespace ui::testing
