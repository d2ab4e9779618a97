/*
 * Draws a scrollbar and a title bar in a test window, sends them mouse events and checks what was
 * painted or how far the content moved. The rows and the bar share one ScrollHandle, so its offset
 * tells what a press or a drag did. The title bar tests look up texts and quads in the painted
 * scene instead. Both read the last frame drawn, so a change of state needs a redraw before its
 * effect on the screen can be checked.
 */
#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/text.h"
#include "ui/kit/scrollbar.h"
#include "ui/kit/title_bar.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// A 100-pixel high column scrolling over ten 30-pixel rows (200 pixels to scroll), with a
// scrollbar over its right edge.
class ScrollbarTest : public KitTest {
protected:
    ScrollbarTest() {
        draw([this](Window&, App&) {
            Div rows =
                div().id("rows").size_full().flex_col().overflow_y_scroll().track_scroll(handle);
            // Ten rows of 30 pixels make 300 in a column 100 high; without flex_shrink(0) the
            // layout would squeeze them to fit and leave nothing to scroll.
            for (int row = 0; row < 10; ++row)
                std::move(rows).child(div().h(Pixels{30}).flex_shrink(0));
            return AnyElement(
                div()
                    .w(Pixels{200})
                    .h(Pixels{100})
                    .with_style([](Style& style) { style.position = Position::Relative; })
                    .child(std::move(rows))
                    .child(Scrollbar("bar", handle)));
        });
        window().draw();  // the handle knows its viewport from the first frame on
    }

    ScrollHandle handle;
};

TEST_F(ScrollbarTest, ThumbShowsTheShareInSight) {
    // The thumb is to the track as the viewport is to the content: 100 / 300 of a 100-pixel track.
    const auto thumb = Scrollbar::thumb(handle, 100);
    EXPECT_NEAR(thumb.length, 100.0f / 3, 0.01f);
    EXPECT_EQ(thumb.start, 0);
    // Offsets are negative as the content moves up. At -200, the end, the thumb starts at 66.7, so
    // its lower edge meets the end of the track.
    handle.set_offset({0, -200});
    EXPECT_NEAR(Scrollbar::thumb(handle, 100).start, 100 - 100.0f / 3, 0.01f);
    EXPECT_EQ(Scrollbar::thumb(ScrollHandle(), 100).length, 0) << "nothing to scroll: no thumb";
}

TEST_F(ScrollbarTest, DraggingTheThumbScrollsTheContent) {
    // At y 10 the press lands on the thumb, which spans 0 to 33.3, so it starts a drag and not a
    // page step.
    send(MouseDown{
        .button = MouseButton::left, .position = {196, 10}, .modifiers = {}, .click_count = 1});
    redraw_if_asked();
    // A third of the way down the free track: a third of the way through the content.
    move_to({120, 10 + (100 - 100.0f / 3) / 3}, MouseButton::left);
    redraw_if_asked();
    // The pointer went down 22.2 of the 66.7 free pixels, and 22.2 / 66.7 * 200 is 66.7. It also
    // left the bar for x 120, which must not end the drag.
    EXPECT_NEAR(handle.offset().y, -200.0f / 3, 0.5f);
    send(MouseUp{
        .button = MouseButton::left, .position = {120, 40}, .modifiers = {}, .click_count = 1});
    redraw_if_asked();
    // This move still names the left button, so it has to be the MouseUp that ended the drag.
    move_to({120, 90}, MouseButton::left);
    EXPECT_NEAR(handle.offset().y, -200.0f / 3, 0.5f) << "released";
}

TEST_F(ScrollbarTest, APressOnTheTrackPagesTowardsIt) {
    // The thumb ends at 33.3, so y 90 is on the track below it, and the press scrolls by one
    // viewport of 100.
    click_and_redraw({196, 90});
    EXPECT_EQ(handle.offset().y, -100);
    click_and_redraw({196, 90});
    EXPECT_EQ(handle.offset().y, -200) << "no further than the end";
    // At the end the thumb starts at 66.7, so y 5 is above it and pages back.
    click_and_redraw({196, 5});
    EXPECT_EQ(handle.offset().y, -100);
}

using TitleBarTest = KitTest;

TEST_F(TitleBarTest, HoldsItsTitleBetweenItsSides) {
    draw([](Window&, App&) {
        return AnyElement(
            TitleBar("Orchard").left(AnyElement(text("Panes"))).right(AnyElement(text("Share"))));
    });
    EXPECT_EQ(painted_text(), "Panes|Orchard|Share");
    const float title = text_at("Orchard")->x;
    // Seven 10-pixel characters are 70 wide, so the title starts 35 left of the middle at 200;
    // text_at answers 2 pixels further in.
    EXPECT_NEAR(title, 200 - 35 + 2, 1) << "centred in the 400-pixel window";
}

TEST_F(TitleBarTest, ShowsTheWindowsEditedMarkBesideTheTitle) {
    draw([](Window&, App&) { return AnyElement(TitleBar("Orchard")); });
    // The mark has no text to look up, so it is known by its size: a square quad of kEditedMark.
    auto marks = [this] {
        std::vector<Bounds> found;
        for (const Quad& quad : quads(window().scene())) {
            if (quad.bounds.size.width == TitleBar::kEditedMark &&
                quad.bounds.size.height == TitleBar::kEditedMark)
                found.push_back(quad.bounds);
        }
        return found;
    };
    EXPECT_TRUE(marks().empty());
    window().set_edited(true);
    ASSERT_TRUE(redraw_if_asked()) << "a change of the edited state draws the window anew";
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_GT(marks()[0].left(), text_at("Orchard")->x + 30) << "after the title";
    EXPECT_TRUE(platform_window().is_edited());
    window().set_edited(false);
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_TRUE(marks().empty());
}

TEST_F(TitleBarTest, ContentFillsTheRoomBetweenTheTitleAndTheRightSide) {
    int content_clicks = 0;
    // Both closures hold content_clicks by reference and run after draw returns, so the counter
    // must outlive the last frame and click.
    draw([&](Window&, App&) {
        return AnyElement(TitleBar("Orchard")
                              .left(AnyElement(text("Panes")))
                              .child(AnyElement(div()
                                                    .id("content")
                                                    .size_full()
                                                    .on_click([&](const ClickEvent&, Window&,
                                                                  App&) { ++content_clicks; })
                                                    .child(text("Draft"))))
                              .right(AnyElement(text("Share"))));
    });
    EXPECT_EQ(painted_text(), "Panes|Orchard|Draft|Share");
    const float title = text_at("Orchard")->x;
    const float content = text_at("Draft")->x;
    const float right = text_at("Share")->x;
    EXPECT_LT(title, 100) << "beside the left side, no longer centred";
    EXPECT_GT(content, title + 50);
    EXPECT_GT(right, 340) << "at the right end";
    // Aims between the two texts, so the click counts only if the content's box was stretched over
    // the free room.
    click_and_redraw({(content + right) / 2 + 20, TitleBar::kHeight / 2});
    EXPECT_EQ(content_clicks, 1) << "the content takes the room up to the right side";
}

}  // namespace
}  // namespace ui::testing
