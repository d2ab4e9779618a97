#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/kit/scrollbar.h"
#include "ui/kit/theme.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// A 200 by 100 box scrolling, along the axis under test, over content three viewports long (or
// as long as the viewport when `fits`), with a scrollbar for that axis over its edge. Points are
// given as (along the axis, across it).
class ScrollbarAxisTest : public KitTest, public ::testing::WithParamInterface<Axis> {
protected:
    bool vertical() const { return GetParam() == Axis::vertical; }
    float viewport() const { return vertical() ? 100 : 200; }
    Point at(float along, float across) const {
        return vertical() ? Point{across, along} : Point{along, across};
    }
    float offset() const { return vertical() ? handle_.offset().y : handle_.offset().x; }
    // Across the axis, in the middle of the bar.
    float on_bar() const { return (vertical() ? 200 : 100) - Scrollbar::kThickness / 2; }

    void show(bool fits) {
        draw([this, fits](Window&, App&) {
            const float content = fits ? viewport() : 3 * viewport();
            Div scrolling =
                div()
                    .id("content")
                    .size_full()
                    .track_scroll(handle_)
                    .on_click([this](const ClickEvent&, Window&, App&) { ++content_clicks_; })
                    .child(div()
                               .flex_shrink(0)
                               .w(px(vertical() ? 200 : content))
                               .h(px(vertical() ? content : 100)));
            if (vertical()) {
                std::move(scrolling).overflow_y_scroll();
            } else {
                std::move(scrolling).flex_row().overflow_x_scroll();
            }
            return AnyElement(
                div()
                    .w(Pixels{200})
                    .h(Pixels{100})
                    .with_style([](Style& style) { style.position = Position::Relative; })
                    .child(std::move(scrolling))
                    .child(Scrollbar("bar", handle_, GetParam())));
        });
        window().draw();  // the handle knows its viewport from the first frame on
    }
    size_t track_quads() {
        const Hsla track = theme(app()).colors.muted_background.opacity(0.6f);
        size_t found = 0;
        for (const Quad& quad : quads(window().scene()))
            found += quad.background == track;
        return found;
    }

    ScrollHandle handle_;
    int content_clicks_ = 0;
};

TEST_P(ScrollbarAxisTest, DraggingTheThumbScrollsAlongTheAxis) {
    show(false);
    const float thumb = viewport() / 3;
    send(MouseDown{.button = MouseButton::left,
                   .position = at(10, on_bar()),
                   .modifiers = {},
                   .click_count = 1});
    redraw_if_asked();
    // A third of the way along the free track, away from the bar: a third of the way through.
    move_to(at(10 + (viewport() - thumb) / 3, 20), MouseButton::left);
    redraw_if_asked();
    EXPECT_NEAR(offset(), -2 * viewport() / 3, 0.5f);
    send(MouseUp{
        .button = MouseButton::left, .position = at(40, 20), .modifiers = {}, .click_count = 1});
    redraw_if_asked();
    move_to(at(viewport() - 5, 20), MouseButton::left);
    EXPECT_NEAR(offset(), -2 * viewport() / 3, 0.5f) << "released";
    EXPECT_EQ(content_clicks_, 0);
}

TEST_P(ScrollbarAxisTest, PressesOnTheTrackPageTowardsThem) {
    show(false);
    click_and_redraw(at(viewport() - 10, on_bar()));
    EXPECT_EQ(offset(), -viewport());
    click_and_redraw(at(viewport() - 10, on_bar()));
    EXPECT_EQ(offset(), -2 * viewport()) << "no further than the end";
    click_and_redraw(at(5, on_bar()));
    EXPECT_EQ(offset(), -viewport());
    EXPECT_EQ(content_clicks_, 0);
}

TEST_P(ScrollbarAxisTest, TheTrackShowsOnlyWhileTheContentOverflows) {
    show(false);
    EXPECT_EQ(track_quads(), 1u);
    show(true);
    EXPECT_EQ(track_quads(), 0u);
    click_and_redraw(at(viewport() - 10, on_bar()));
    EXPECT_EQ(content_clicks_, 1) << "a bar with nothing to scroll lets presses through";
    EXPECT_EQ(offset(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothAxes, ScrollbarAxisTest,
                         ::testing::Values(Axis::vertical, Axis::horizontal),
                         [](const ::testing::TestParamInfo<Axis>& axis) {
                             return axis.param == Axis::vertical ? "vertical" : "horizontal";
                         });

}  // namespace
}  // namespace ui::testing
