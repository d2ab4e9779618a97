/*
 * Checks which mouse input the scrollbar keeps and which gets through to the content it lies over.
 * The bar and the scrolling column share one ScrollHandle, and a click counter on the column shows
 * whether a press got past the bar.
 */
#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/kit/scrollbar.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// A 400 by 300 window scrolling a clickable column 1200 pixels high, with the scrollbar in the
// 8 pixels at its right edge: the thumb is 75 pixels long at the top.
class ScrollbarInputTest : public KitTest {
protected:
    ScrollbarInputTest() {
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
        // A second frame, because the bar is laid out from sizes the handle learns while the first
        // is drawn.
        window().draw();
    }

    ScrollHandle handle_;
    int content_clicks_ = 0;
};

TEST_F(ScrollbarInputTest, PressesOnTheBarStayThereAndOthersReachTheContent) {
    struct Case {
        const char* name;
        Point at;
        int content_clicks;
    };
    // The thumb covers y 0 to 75 (300 * 300 / 1200), so 30 hits it and 250 hits the track below. x
    // 396 is in the middle of the bar.
    for (const Case& c : {Case{"thumb", {396, 30}, 0}, Case{"track", {396, 250}, 0},
                          Case{"content", {200, 150}, 1}}) {
        content_clicks_ = 0;
        click_and_redraw(c.at);
        EXPECT_EQ(content_clicks_, c.content_clicks) << c.name;
    }
}

TEST_F(ScrollbarInputTest, WheelOverTheBarScrollsTheContent) {
    send(Wheel{
        .position = {396, 150}, .delta = {.in_pixels = true, .x = 0, .y = -40}, .modifiers = {}});
    // Offsets go negative as the content scrolls down, so the wheel's delta appears unchanged.
    EXPECT_FLOAT_EQ(handle_.offset().y, -40);
}

}  // namespace
}  // namespace ui::testing
