/*
 * Drives a scrollbar with synthetic mouse and wheel input and checks the offset of the
 * ScrollHandle that the content and the scrollbar share. The fixture's constructor draws a
 * vertical layout; tests that need another shape replace it with their own draw() and a local
 * handle. A drag is a press, moves with the left button held, then a release, in that order.
 * Offsets start at zero and turn negative as the content moves up or left.
 */
#include "ui/kit/scrollbar.h"

#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace ui::testing {
namespace {

// A 400 by 300 window scrolling a column 1200 pixels high: the thumb is 75 pixels long and
// travels 225 pixels for 900 pixels of scrolling, in the 8 pixels at the right edge.
class ScrollbarTest : public KitTest {
protected:
    ScrollbarTest() {
        draw([this](Window&, App&) {
            return AnyElement(div()
                                  .size_full()
                                  .child(div()
                                             .id("content")
                                             .size_full()
                                             .overflow_y_scroll()
                                             .track_scroll(handle_)
                                             .on_click([this](const ClickEvent&, Window&, App&) {
                                                 ++content_clicks_;
                                             })
                                             .child(div().w(relative(1)).h(px(1200))))
                                  .child(Scrollbar("scrollbar", handle_)));
        });
        window().draw();
    }
    void press(Point at) {
        // No mouse-up follows, so the button stays down and later moves count as a drag until
        // release() ends it.
        send(MouseDown{
            .button = MouseButton::left, .position = at, .modifiers = {}, .click_count = 1});
        redraw_if_asked();
    }
    void drag_to(Point at) {
        // Passing the left button is what makes the move a drag; a bare move_to() is plain
        // hovering.
        move_to(at, MouseButton::left);
        redraw_if_asked();
    }
    void release(Point at) {
        send(MouseUp{
            .button = MouseButton::left, .position = at, .modifiers = {}, .click_count = 1});
        redraw_if_asked();
    }

    ScrollHandle handle_;
    int content_clicks_ = 0;
};

TEST_F(ScrollbarTest, DraggingTheThumbMovesTheHandle) {
    press({396, 30});
    EXPECT_EQ(handle_.offset().y, 0) << "a press on the thumb leaves it where it is";
    // 900 pixels of scrolling over 225 of travel is 4 per thumb pixel, so moving 112.5 scrolls
    // 450.
    drag_to({396, 30 + 112.5f});
    EXPECT_FLOAT_EQ(handle_.offset().y, -450);
    // The pointer is also far left of the scrollbar here: a drag goes on wherever the mouse is,
    // and just the y matters.
    drag_to({100, 500});
    EXPECT_FLOAT_EQ(handle_.offset().y, -900) << "past the end it stays at the end";
    drag_to({396, -100});
    EXPECT_FLOAT_EQ(handle_.offset().y, 0);
    release({396, -100});
    move_to({396, 200});
    EXPECT_FLOAT_EQ(handle_.offset().y, 0) << "released, it follows the mouse no more";
}

TEST_F(ScrollbarTest, PressOnTheTrackBringsTheThumbThereAndDrags) {
    // The thumb is centred on the press: its top goes to 150 - 37.5 = 112.5, which is an offset of
    // 112.5 * 4 = 450. Dragging back 56.25 then halves it.
    press({396, 150});
    EXPECT_FLOAT_EQ(handle_.offset().y, -450);
    drag_to({396, 150 - 56.25f});
    EXPECT_FLOAT_EQ(handle_.offset().y, -225);
    release({396, 150 - 56.25f});
    EXPECT_EQ(content_clicks_, 0) << "presses on the scrollbar stay there";
    // Shows that the click handler does work, so the zero above is not a handler that fails to
    // fire.
    click({200, 150});
    EXPECT_EQ(content_clicks_, 1);
}

TEST_F(ScrollbarTest, WheelOverTheScrollbarScrollsTheContent) {
    send(Wheel{
        .position = {396, 150}, .delta = {.in_pixels = true, .x = 0, .y = -40}, .modifiers = {}});
    EXPECT_FLOAT_EQ(handle_.offset().y, -40);
}

TEST_F(ScrollbarTest, HorizontalThumbDragsAlongTheBottom) {
    // 1600 pixels across 400: the thumb is 100 long and travels 300 for 1200 of scrolling.
    ScrollHandle across;
    draw([&](Window&, App&) {
        return AnyElement(div()
                              .size_full()
                              .child(div()
                                         .id("row")
                                         .size_full()
                                         .min_w(px(0))
                                         .overflow_x_scroll()
                                         .track_scroll(across)
                                         .child(div().w(px(1600)).h(px(20)).flex_shrink(0)))
                              .child(Scrollbar("across", across).axis(Axis::horizontal)));
    });
    window().draw();
    // y = 296 lies within the 8 pixels at the bottom edge, and x = 30 is on the thumb. The drag of
    // 150 is worth 150 * 4 = 600.
    press({30, 296});
    drag_to({180, 296});
    EXPECT_FLOAT_EQ(across.offset().x, -600);
    EXPECT_EQ(across.offset().y, 0);
    release({180, 296});
}

TEST_F(ScrollbarTest, PressesBesideTheTrackReachTheContent) {
    int clicks = 0;
    ScrollHandle fits;
    draw([&](Window&, App&) {
        return AnyElement(
            div()
                .size_full()
                .child(div()
                           .id("content")
                           .size_full()
                           .overflow_y_scroll()
                           .track_scroll(fits)
                           .on_click([&](const ClickEvent&, Window&, App&) { ++clicks; })
                           .child(div().h(px(100))))
                .child(Scrollbar("scrollbar", fits)));
    });
    window().draw();
    // The same spot is on the track when the column is 1200 high; with 100 pixels of content in
    // 300 the click must reach the content.
    click({396, 150});
    EXPECT_EQ(clicks, 1) << "content that fits shows no scrollbar";
    EXPECT_EQ(fits.offset().y, 0);
}

}  // namespace
}  // namespace ui::testing
