/*
 * Checks where context menus, dropdowns and popovers land when the window's edges leave too little
 * room. A test draws a trigger in a chosen spot, opens the popup by a press, and finds its
 * rectangle in the painted scene by its fill colour. It compares that rectangle with the pointer,
 * the trigger or the window's edges. Two of the tests then click an item by its text, which shows
 * that the mouse areas moved along with the drawing.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/dropdown_menu.h"
#include "ui/kit/popover.h"
#include "ui/kit/theme.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// Popups open in the 400 by 300 test window; each is drawn on one popover-coloured quad.
class PopupPlacementTest : public KitTest {
protected:
    // Returns the first quad filled with exactly the popover colour. nullopt means no popup is
    // drawn, which is also how the tests tell that one has closed.
    std::optional<Bounds> popup_bounds() {
        const Hsla fill = theme(app()).colors.popover_background;
        for (const Quad& quad : quads(window().scene())) {
            if (quad.background == fill) return quad.bounds;
        }
        return std::nullopt;
    }
    // Touching an edge counts as inside, since a popup pushed against the window's edge ends
    // exactly on it.
    void expect_inside_window(const Bounds& popup, const std::string& name) {
        EXPECT_GE(popup.left(), 0) << name;
        EXPECT_GE(popup.top(), 0) << name;
        EXPECT_LE(popup.right(), kViewport.width) << name;
        EXPECT_LE(popup.bottom(), kViewport.height) << name;
    }
    // Sends the press and the release, then redraws, because the menu can be found in the scene
    // only once a frame containing it has been painted.
    void right_press(Point at) {
        send(MouseDown{
            .button = MouseButton::right, .position = at, .modifiers = {}, .click_count = 1});
        send(MouseUp{
            .button = MouseButton::right, .position = at, .modifiers = {}, .click_count = 1});
        redraw_if_asked();
    }
};

// Which side of the pointer a context menu's edge lies on, along one axis.
enum class Side { after, before, against_window_edge };

TEST_F(PopupPlacementTest, ContextMenuOpensAwayFromTheEdgesItWouldCross) {
    // `across` is the expected side along x and `along` the one along y.
    struct Case {
        const char* name;
        Point pressed;
        int entries;  // ten make the menu taller than the room above or below the middle
        Side across;
        Side along;
    };
    // A press at x 390 leaves 10 pixels to the right, so the menu must end at 390 instead of
    // starting there. Ten entries pressed at y 150 fit neither in the 150 pixels above nor in
    // those below, so the menu is pushed up until its bottom meets the window's at 300.
    const std::vector<Case> cases{
        {"top left", {20, 20}, 3, Side::after, Side::after},
        {"near the right edge", {390, 20}, 3, Side::before, Side::after},
        {"near the bottom edge", {20, 290}, 3, Side::after, Side::before},
        {"near the bottom right corner", {390, 290}, 3, Side::before, Side::before},
        {"too tall for either side", {20, 150}, 10, Side::after, Side::against_window_edge},
    };
    for (const Case& c : cases) {
        // The menu's handlers refer to this vector, so the menu has to be used within the same
        // pass; the next pass draws a new tree with its own vector.
        std::vector<int> chosen;
        draw([&](Window&, App&) {
            return AnyElement(ContextMenu("area", AnyElement(div().size_full()),
                                          [&](PopupMenu menu, Window&, App&) {
                                              for (int entry = 0; entry < c.entries; ++entry) {
                                                  // The result is dropped on purpose: std::move is
                                                  // just a cast and entry adds to `menu` itself, so
                                                  // the loop can go on using it and return it
                                                  // afterwards.
                                                  std::move(menu).entry(
                                                      "Entry" + std::to_string(entry),
                                                      [&chosen, entry](Window&, App&) {
                                                          chosen.push_back(entry);
                                                      });
                                              }
                                              return menu;
                                          })
                                  .size_full());
        });
        right_press(c.pressed);
        const auto popup = popup_bounds();
        ASSERT_TRUE(popup.has_value()) << c.name;
        expect_inside_window(*popup, c.name);
        // Checks one axis: `start` and `end` are the popup's left and right or its top and bottom.
        // `window_end` matters only for against_window_edge.
        auto check = [&](Side side, float start, float end, float pressed, float window_end,
                         const char* axis) {
            switch (side) {
                case Side::after:
                    EXPECT_FLOAT_EQ(start, pressed) << c.name << ", " << axis;
                    break;
                case Side::before:
                    EXPECT_FLOAT_EQ(end, pressed) << c.name << ", " << axis;
                    break;
                case Side::against_window_edge:
                    EXPECT_FLOAT_EQ(end, window_end) << c.name << ", " << axis;
                    break;
            }
        };
        // For "near the right edge" these two calls demand a right edge at 390 and a top at 20.
        check(c.across, popup->left(), popup->right(), c.pressed.x, kViewport.width, "across");
        check(c.along, popup->top(), popup->bottom(), c.pressed.y, kViewport.height, "along");
        // The entries take the mouse where they are drawn.
        click_text("Entry1");
        EXPECT_EQ(chosen, std::vector<int>{1}) << c.name;
        EXPECT_FALSE(popup_bounds().has_value()) << c.name;
    }
}

TEST_F(PopupPlacementTest, DropdownInTheBottomRightCornerOpensAboveAndEndsAtItsTrigger) {
    draw([](Window&, App&) {
        return AnyElement(
            div()
                .size_full()
                .flex_col()
                .justify(JustifyContent::End)
                .items(AlignItems::End)
                .p(Pixels{6})
                .child(DropdownMenu("file", AnyElement(Button("file-button").label("File")),
                                    [](PopupMenu menu, Window&, App&) {
                                        return std::move(menu)
                                            .entry("New", [](Window&, App&) {})
                                            .entry("Open", [](Window&, App&) {});
                                    })));
    });
    // Measured before the dropdown opens, to serve as the reference for how far above the trigger
    // the popup ends.
    const float trigger_text = text_at("File")->y;
    click_text("File");
    const auto popup = popup_bounds();
    ASSERT_TRUE(popup.has_value());
    expect_inside_window(*popup, "dropdown");
    // The 6 pixels of padding put the trigger's right edge at 400 - 6 = 394, and the popup has to
    // share it.
    EXPECT_FLOAT_EQ(popup->right(), kViewport.width - 6) << "ends at the trigger's right edge";
    // Together with the next check this allows a band of 10 to 30 pixels above the label's point,
    // so the test does not depend on the button's exact height or the gap.
    EXPECT_LT(popup->bottom(), trigger_text - 10) << "above the trigger";
    EXPECT_GT(popup->bottom(), trigger_text - 30) << "just above it";
}

TEST_F(PopupPlacementTest, PopoverWithNoRoomOnEitherSideIsShiftedInsideAndStillTakesClicks) {
    int clicks = 0;
    draw([&](Window&, App&) {
        return AnyElement(div().size_full().flex_col().justify_center().child(
            div()
                .flex_row()
                .justify(JustifyContent::End)
                .child(Popover(
                    "info", AnyElement(Button("info-button").label("Info")), [&](Window&, App&) {
                        // At 420 pixels the content is wider than the 400 pixel window, and its
                        // 200 pixels of height exceed the room above or below a trigger halfway
                        // down. The button sits at the bottom of the content, where the shift
                        // decides whether it can be reached.
                        return AnyElement(div()
                                              .w(Pixels{420})
                                              .h(Pixels{200})
                                              .flex_col()
                                              .justify(JustifyContent::End)
                                              .child(Button("inside").label("Inside").on_click(
                                                  [&clicks](Window&, App&) { ++clicks; })));
                    }))));
    });
    click_text("Info");
    const auto popup = popup_bounds();
    ASSERT_TRUE(popup.has_value());
    // The popup cannot fit across, so expect_inside_window would fail here; what is required is
    // that the overflow falls on the right.
    EXPECT_EQ(popup->left(), 0) << "wider than the window: from its left edge";
    EXPECT_FLOAT_EQ(popup->bottom(), kViewport.height);
    click_text("Inside");
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace ui::testing
