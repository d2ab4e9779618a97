/*
 * Checks how pointer events travel through a drawn tree: presses, clicks, hovering, dragging and
 * the wheel. Each test draws elements at known places, sends events through the fixture and looks
 * at what listeners heard or at what the next frame paints. Hits are judged by the tree as last
 * drawn, so a change of layout or scroll offset needs a draw before the next event. Listeners
 * mostly write to locals of the test by reference, and those have to outlive the frames that hold
 * the listeners.
 */
#include <string>
#include <vector>

#include "element_fixture.h"
#include "ui/element/canvas.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// A box at (left, top) of the given size, placed out of the flow.
Div box(float left, float top, float width, float height) {
    // The call to absolute takes the top first, the other way round from this function's own
    // parameters.
    return div().absolute(Pixels{top}, Pixels{left}).w(Pixels{width}).h(Pixels{height});
}

using MouseTest = ElementTest;

TEST_F(MouseTest, TopmostOverlappingElementHearsThePressFirstAndCanStopIt) {
    std::vector<std::string> heard;
    bool lower_stops = false;
    bool upper_stops = false;
    auto build = [&](Window&, App&) -> AnyElement {
        // The boxes overlap between 50 and 100 on both axes, and the second child lies on top.
        return div().size_full().child(
            div()
                .size_full()
                .child(box(0, 0, 100, 100)
                           .on_mouse_down(MouseButton::left,
                                          [&](const MouseDown&, Window& window, App&) {
                                              heard.push_back("lower");
                                              if (lower_stops) window.stop_propagation();
                                          }))
                .child(box(50, 50, 100, 100)
                           .on_mouse_down(MouseButton::left,
                                          [&](const MouseDown&, Window& window, App&) {
                                              heard.push_back("upper");
                                              if (upper_stops) window.stop_propagation();
                                          })));
    };
    draw(build);

    struct Case {
        Point at;
        bool upper_stops;
        std::vector<std::string> heard;
    };
    // The upper box ends at 150, so 140,140 hits it alone, while 300,10 hits neither.
    const Case cases[] = {
        {{75, 75}, false, {"upper", "lower"}},
        {{75, 75}, true, {"upper"}},
        {{10, 10}, false, {"lower"}},
        {{140, 140}, false, {"upper"}},
        {{300, 10}, false, {}},
    };
    for (const auto& c : cases) {
        heard.clear();
        // The listener reads this flag through its reference, so one drawn frame serves all the
        // cases.
        upper_stops = c.upper_stops;
        click(c.at);
        EXPECT_EQ(heard, c.heard) << c.at.x << "," << c.at.y;
    }
}

TEST_F(MouseTest, HiddenElementsTakeNoPresses) {
    std::vector<std::string> heard;
    auto listen = [&](std::string name) {
        // The name is copied because the listener is called long after this function has returned;
        // the list is the test's own and can be held by reference.
        return [&heard, name](const MouseDown&, Window&, App&) { heard.push_back(name); };
    };
    // All three lie on the same spot. The invisible one comes after the shown one and is set to
    // occlude, so it would keep the press from the shown box if it counted for hits at all.
    draw([&](Window&, App&) -> AnyElement {
        return div()
            .size_full()
            .child(box(0, 0, 100, 100).on_mouse_down(MouseButton::left, listen("shown")))
            .child(box(0, 0, 100, 100)
                       .invisible()
                       .occlude()
                       .on_mouse_down(MouseButton::left, listen("invisible")))
            .child(box(0, 0, 100, 100).hidden().on_mouse_down(MouseButton::left, listen("none")));
    });
    click({50, 50});
    EXPECT_EQ(heard, (std::vector<std::string>{"shown"}));
}

TEST_F(MouseTest, CaptureRunsOuterFirstBeforeBubbleRunsInnerFirst) {
    std::vector<std::string> heard;
    auto listener = [&](std::string name, bool stops_in_capture) {
        // The canvas has nothing to prepare and uses its paint step to register a listener on the
        // window itself. The order of painting is thus the order of registration. Name and flag
        // are copied since the listener outlives the paint call.
        return canvas(nullptr, [&heard, name, stops_in_capture](Bounds, std::any&, Window& window,
                                                                App&) {
            window.on_mouse_event([&heard, name, stops_in_capture](const InputEvent& event,
                                                                   DispatchPhase phase,
                                                                   Window& target, App&) {
                // A listener on the window is given input events of any kind and in both phases,
                // so it picks out the presses itself.
                if (!std::holds_alternative<MouseDown>(event)) return;
                heard.push_back(name + (phase == DispatchPhase::Capture ? " capture" : " bubble"));
                if (stops_in_capture && phase == DispatchPhase::Capture) {
                    target.stop_propagation();
                }
            });
        });
    };
    // Copied into the listener when the tree is built, so a new value needs another draw.
    bool stop = false;
    auto build = [&](Window&, App&) -> AnyElement {
        return div()
            .size_full()
            .child(listener("outer", false).size_full())
            .child(listener("inner", stop).size_full());
    };
    draw(build);
    click({5, 5});
    // Capture follows the order in which the listeners were painted, and bubble runs it backwards.
    EXPECT_EQ(heard, (std::vector<std::string>{"outer capture", "inner capture", "inner bubble",
                                               "outer bubble"}));

    heard.clear();
    stop = true;
    draw(build);
    click({5, 5});
    // The inner listener is the last one in the capture phase, so stopping there cuts off the
    // whole bubble phase, its own turn included.
    EXPECT_EQ(heard, (std::vector<std::string>{"outer capture", "inner capture"}));
}

TEST_F(MouseTest, ScrolledContentIsHitWhereItIsDrawn) {
    ScrollHandle scroll;
    std::vector<int> pressed;
    auto build = [&](Window&, App&) -> AnyElement {
        std::vector<AnyElement> rows;
        for (int row = 0; row < 10; ++row) {
            // Not shrinking matters: the rows keep their 50 px and add up to 500, where they could
            // otherwise be squeezed into the 100 px list and leave nothing to scroll.
            rows.push_back(div()
                               .h(Pixels{50})
                               .w(Fraction{1})
                               .flex_shrink(0)
                               .on_mouse_down(MouseButton::left,
                                              [&pressed, row](const MouseDown&, Window&, App&) {
                                                  // The row number is copied, as the loop variable is
                                                  // gone by the time of the press.
                                                  pressed.push_back(row);
                                              }));
        }
        return div().child(div()
                               .id("list")
                               .flex_col()
                               .w(Pixels{200})
                               .h(Pixels{100})
                               .overflow_y_scroll()
                               .track_scroll(scroll)
                               .children(std::move(rows)));
    };
    draw(build);
    // Ten rows of 50 px less the 100 px viewport.
    EXPECT_EQ(scroll.max_offset().height, 400);
    // A negative offset moves the content up. A click at y = 10 then falls on 130 in the content,
    // which is row 2 (100 to 150), and one at y = 60 on 180, which is row 3.
    scroll.set_offset({0, -120});
    draw(build);
    click({10, 10});
    click({10, 60});
    // Below the scroller's viewport, the rows it clips take no clicks.
    click({10, 120});
    // At y = 120 the content would be at 240, in row 4, but that is outside the list's 100 px.
    EXPECT_EQ(pressed, (std::vector<int>{2, 3}));
}

TEST_F(MouseTest, HoverRestylesAndSetsTheCursorOverTheElement) {
    const Hsla plain = rgb(0x336699);
    const Hsla hovered = rgb(0xff8800);
    auto build = [&](Window&, App&) -> AnyElement {
        return div().size_full().child(
            box(20, 20, 100, 50)
                .bg(plain)
                .cursor(CursorStyle::PointingHand)
                .hover([&](Style& style) { style.background = hovered; }));
    };
    draw(build);
    ASSERT_EQ(quads(window().scene()).size(), 1u);
    EXPECT_EQ(quads(window().scene())[0].background, plain);
    // No pointer has been over the box yet, so the window has its default cursor.
    EXPECT_EQ(window().cursor_style(), CursorStyle::Arrow);

    move_to({30, 30});
    // The cursor changes with the move itself, on the window and on the platform's side, while the
    // background has to wait for the frame drawn below.
    EXPECT_EQ(window().cursor_style(), CursorStyle::PointingHand);
    EXPECT_EQ(platform_window().cursor(), CursorStyle::PointingHand);
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_EQ(quads(window().scene())[0].background, hovered);

    move_to({300, 200});
    EXPECT_EQ(window().cursor_style(), CursorStyle::Arrow);
    EXPECT_EQ(platform_window().cursor(), CursorStyle::Arrow);
    // Leaving asks for a frame too, or the box would keep its hover colour.
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_EQ(quads(window().scene())[0].background, plain);
    // Moving within the same elements asks for no frame.
    move_to({310, 210});
    EXPECT_FALSE(redraw_if_asked());
}

TEST_F(MouseTest, HoverGroupRestylesDescendantsWhileTheGroupIsHovered) {
    const Hsla hovered = rgb(0x00aa00);
    auto build = [&](Window&, App&) -> AnyElement {
        return div().size_full().child(
            box(0, 0, 200, 100)
                .group("row")
                .child(div()
                           .w(Pixels{20})
                           .h(Pixels{20})
                           .bg(black())
                           .group_hover("row", [&](Style& style) { style.background = hovered; })));
    };
    // The pointer is put outside the group before the first draw, so that the plain colour is seen
    // first.
    move_to({300, 250});
    draw(build);
    EXPECT_EQ(quads(window().scene())[0].background, black());
    // Inside the 200 by 100 group but well off its 20 by 20 child, so the child can only change
    // colour on the group's account.
    move_to({150, 80});
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_EQ(quads(window().scene())[0].background, hovered);
}

TEST_F(MouseTest, HoverHandlersHearThePointerComeAndGoOnceEach) {
    std::vector<std::string> heard;
    auto hoverable = [&](const char* name, float left) {
        // Only the pointer to the name is copied, which is enough for the string literals passed
        // below.
        return box(left, 0, 100, 50).id(name).on_hover([&heard, name](bool over, Window&, App&) {
            heard.push_back(std::string(name) + (over ? " in" : " out"));
        });
    };
    auto build = [&](Window&, App&) -> AnyElement {
        return div().size_full().child(hoverable("a", 0)).child(hoverable("b", 100));
    };
    draw(build);
    // The boxes share the edge at x = 100. One move from the first into the second gives both
    // reports, the leaving one first, and a move within a box or wholly outside gives none.
    const struct {
        Point to;
        std::vector<std::string> heard;
    } moves[] = {
        {{10, 10}, {"a in"}},    {{60, 20}, {}},   {{150, 20}, {"a out", "b in"}},
        {{150, 300}, {"b out"}}, {{150, 310}, {}},
    };
    for (const auto& move : moves) {
        heard.clear();
        move_to(move.to);
        // The result is left unchecked because some of these moves change nothing and need not ask
        // for a frame.
        redraw_if_asked();
        EXPECT_EQ(heard, move.heard) << "moving to " << move.to.x << "," << move.to.y;
    }
}

TEST_F(MouseTest, ClicksCarryTheirCountAndNeedPressAndReleaseOnTheElement) {
    std::vector<int> counts;
    auto build = [&](Window&, App&) -> AnyElement {
        return div().size_full().child(
            box(0, 0, 100, 100).id("button").on_click([&](const ClickEvent& event, Window&, App&) {
                // The count comes from the event as the platform sent it; the second click below
                // is sent with a count of 2.
                counts.push_back(event.click_count());
            }));
    };
    draw(build);
    click({10, 10}, 1);
    click({10, 10}, 2);
    // Released outside: no click.
    send(MouseDown{
        .button = MouseButton::left, .position = {10, 10}, .modifiers = {}, .click_count = 1});
    send(MouseUp{
        .button = MouseButton::left, .position = {200, 200}, .modifiers = {}, .click_count = 1});
    // Pressed outside, released over it: no click either.
    send(MouseDown{
        .button = MouseButton::left, .position = {200, 200}, .modifiers = {}, .click_count = 1});
    send(MouseUp{
        .button = MouseButton::left, .position = {10, 10}, .modifiers = {}, .click_count = 1});
    // Just the two whole clicks are counted; neither half of a press and release pair is enough.
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

// The view that follows the mouse during a drag. Nothing else in the drag test has a background,
// so its 30 by 10 quad is easy to find in the scene.
struct Preview {
    AnyElement render(Window&, Context<Preview>&) {
        return div().w(Pixels{30}).h(Pixels{10}).bg(rgb(0x123456));
    }
};

TEST_F(MouseTest, DraggedValueDropsOnTargetsOfItsTypeWithAPreviewUnderTheMouse) {
    std::vector<std::string> dropped;
    auto build = [&](Window&, App&) -> AnyElement {
        return div()
            .size_full()
            .child(box(0, 0, 50, 50)
                       .id("source")
                       .on_drag(std::string("chapter 3"),
                                [](const std::string&, Window&, App& app) {
                                    // Called to make the preview once a drag begins; the view is
                                    // an entity of the app.
                                    return app.new_entity<Preview>(
                                        [](Context<Preview>&) { return Preview{}; });
                                }))
            .child(box(200, 0, 50, 50).on_drop<int>([&](const int&, Window&, App&) {
                dropped.push_back("number");
            }))
            .child(box(200, 100, 50, 50)
                       .on_drop<std::string>([&](const std::string& value, Window&, App&) {
                           dropped.push_back(value);
                       }));
    };
    draw(build);
    send(MouseDown{
        .button = MouseButton::left, .position = {10, 10}, .modifiers = {}, .click_count = 1});
    // The left button is given as held, since a drag goes on only while it is down. This first
    // move is about 2 px long.
    move_to({12, 11}, MouseButton::left);
    EXPECT_FALSE(window().active_drag().has_value()) << "too short a move to drag";
    move_to({220, 120}, MouseButton::left);
    // Asked for by type, the value comes back as a pointer, null when there is no drag of that
    // type.
    ASSERT_NE(window().active_drag_value<std::string>(), nullptr);
    redraw_if_asked();
    const auto painted = quads(window().scene());
    ASSERT_FALSE(painted.empty());
    // Held where it was pressed: 10,10 into the source.
    EXPECT_EQ(painted.back().bounds, (Bounds{{210, 110}, {30, 10}}));

    send(MouseUp{
        .button = MouseButton::left, .position = {220, 120}, .modifiers = {}, .click_count = 1});
    EXPECT_EQ(dropped, (std::vector<std::string>{"chapter 3"}));
    EXPECT_FALSE(window().active_drag().has_value());

    // A drop on a target of another type does nothing, and the drag ends all the same.
    send(MouseDown{
        .button = MouseButton::left, .position = {10, 10}, .modifiers = {}, .click_count = 1});
    // This point lies in the upper target, which takes an int and not the dragged string.
    move_to({220, 20}, MouseButton::left);
    send(MouseUp{
        .button = MouseButton::left, .position = {220, 20}, .modifiers = {}, .click_count = 1});
    // Still the one drop from before, so the number target heard nothing.
    EXPECT_EQ(dropped.size(), 1u);
    EXPECT_FALSE(window().active_drag().has_value());
}

TEST_F(MouseTest, WheelScrollsTheHoveredScrollerAndMovesWhatItPaints) {
    ScrollHandle scroll;
    auto build = [&](Window&, App&) -> AnyElement {
        std::vector<AnyElement> rows;
        for (int row = 0; row < 10; ++row) {
            // The rows keep their 40 px and add up to 400, which leaves 300 to scroll in a
            // viewport of 100. Each has a background so that it shows up as a quad in the scene.
            rows.push_back(div()
                               .h(Pixels{40})
                               .w(Fraction{1})
                               .flex_shrink(0)
                               .bg(hsla(row / 10.0f, 1, 0.5f, 1)));
        }
        return div().child(div()
                               .flex_col()
                               .w(Pixels{100})
                               .h(Pixels{100})
                               .overflow_y_scroll()
                               .track_scroll(scroll)
                               .children(std::move(rows)));
    };
    draw(build);
    // Three lines down.
    send(Wheel{
        .position = {50, 50}, .delta = {.in_pixels = false, .x = 0, .y = -3}, .modifiers = {}});
    // One line counts as 20 px, so three lines down give an offset of -60.
    EXPECT_EQ(scroll.offset(), (Point{0, -60}));
    ASSERT_TRUE(redraw_if_asked());
    const auto painted = quads(window().scene());
    ASSERT_FALSE(painted.empty());
    // Rows above the viewport are clipped away; the first painted is row 1, 20 px up.
    EXPECT_EQ(painted[0].bounds.origin, (Point{0, -20}));
    // The quad keeps its full bounds, and the mask cuts it to the viewport.
    EXPECT_EQ(painted[0].mask.bounds, (Bounds{{0, 0}, {100, 100}}));

    // Past the end it stops at the end.
    send(Wheel{
        .position = {50, 50}, .delta = {.in_pixels = true, .x = 0, .y = -1000}, .modifiers = {}});
    // -60 - 1000 would be far past the end, so the offset is held at 100 - 400 = -300.
    EXPECT_EQ(scroll.offset(), (Point{0, -300}));
    // Outside the scroller the wheel does nothing.
    send(Wheel{
        .position = {300, 250}, .delta = {.in_pixels = true, .x = 0, .y = 50}, .modifiers = {}});
    // An upward scroll of 50 px would have shown here as -250.
    EXPECT_EQ(scroll.offset(), (Point{0, -300}));
}

}  // namespace
}  // namespace ui::testing
