/*
 * Checks how two panels share a length when the handle between them is dragged, the window changes
 * size, or code asks for a new size. The panel tree is rebuilt on every draw while the sizes live
 * in a ResizableState outside it, and a callback records them at each notification. The handle
 * takes one pixel, so the two sizes add up to 399 across or 299 down. The last test drives
 * PanelSizes directly, with no window.
 */
#include "ui/kit/resizable.h"

#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/kit/panel_sizes.h"

namespace ui::testing {
namespace {

using ResizableTest = KitTest;

// The window is 400 by 300; the group fills it.
struct Split {
    // A panel whose initial size is nullopt takes what the other leaves; 1e9f as an upper limit
    // means no limit in practice.
    Axis axis;
    PanelSpec first;
    PanelSpec second;
};

// `state` and `notified` belong to the caller and must outlive the drawn tree, as the resize
// callback writes to `notified` later.
AnyElement split_tree(const Split& split, const ResizableState& state,
                      std::vector<std::vector<float>>& notified) {
    auto make_panel = [](const PanelSpec& spec) {
        ResizablePanel panel = resizable_panel().size_range(spec.range.min, spec.range.max);
        if (spec.initial_size) std::move(panel).initial_size(*spec.initial_size);
        return std::move(panel).child(div().size_full());
    };
    return AnyElement(div().size_full().child(
        ResizablePanelGroup("split", split.axis, state)
            .child(make_panel(split.first))
            .child(make_panel(split.second))
            .on_resize([&notified](const ResizableState& resized, Window&, App&) {
                // Stores a snapshot of the sizes, so later changes to the state leave earlier
                // records as they were.
                notified.push_back(resized.sizes());
            })));
}

TEST_F(ResizableTest, DraggingTheHandleStaysWithinBothRangesAndNotifies) {
    struct Case {
        const char* name;
        Split split;
        // Where the handle is, and where the mouse takes it.
        float from;
        float to;
        std::vector<float> sizes;
    };
    // At first layout `outline` gives 280 and 399 - 280 = 119, while `history` gives 299 - 120 =
    // 179 and 120. These first sizes are the `from` values below, as the handle starts where the
    // first panel ends.
    const Split outline{Axis::horizontal, {280, {160, 290}}, {std::nullopt, {100, 1e9f}}};
    const Split history{Axis::vertical, {std::nullopt, {100, 1e9f}}, {120, {120, 150}}};
    // Whichever panel meets a limit first stops the handle. Dragging `outline` to 390 stops at its
    // greatest size, 290, leaving 109; with no such limit the second panel's least size of 100
    // stops it at 299. Dragging `history` up to 20 stops when the lower panel reaches 150, leaving
    // 149.
    const std::vector<Case> cases{
        {"wider", outline, 280, 285, {285, 114}},
        {"past its greatest size", outline, 280, 390, {290, 109}},
        {"past the other's least size",
         Split{Axis::horizontal, {280, {160, 1e9f}}, {std::nullopt, {100, 1e9f}}},
         280,
         390,
         {299, 100}},
        {"past its least size", outline, 280, 10, {160, 239}},
        {"kept panel below grows up", history, 179, 160, {160, 139}},
        {"kept panel below stops at its greatest", history, 179, 20, {149, 150}},
        {"kept panel below stops at its least",
         Split{Axis::vertical, {std::nullopt, {100, 1e9f}}, {120, {100, 150}}},
         179,
         290,
         {199, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResizableState state;
        std::vector<std::vector<float>> notified;
        draw([&](Window&, App&) { return split_tree(c.split, state, notified); });
        const bool horizontal = c.split.axis == Axis::horizontal;
        // The half pixel aims at the middle of the one pixel handle.
        auto at = [&](float along) {
            return horizontal ? Point{along + 0.5f, 150} : Point{200, along + 0.5f};
        };
        send(MouseDown{.button = MouseButton::left,
                       .position = at(c.from),
                       .modifiers = {},
                       .click_count = 1});
        // The drag goes by way of the halfway point with a redraw there, so it has to survive the
        // tree being rebuilt while the button is down.
        move_to(at((c.from + c.to) / 2), MouseButton::left);
        redraw_if_asked();
        move_to(at(c.to), MouseButton::left);
        redraw_if_asked();
        send(MouseUp{
            .button = MouseButton::left, .position = at(c.to), .modifiers = {}, .click_count = 1});
        EXPECT_EQ(state.sizes(), c.sizes);
        ASSERT_FALSE(notified.empty());
        EXPECT_EQ(notified.back(), c.sizes);

        // Once released, moving the mouse drags nothing.
        const size_t notifications = notified.size();
        // This move carries no pressed button and goes back to the start, where a drag still in
        // progress would change the sizes.
        move_to(at(c.from));
        EXPECT_EQ(state.sizes(), c.sizes);
        EXPECT_EQ(notified.size(), notifications);
    }
}

TEST_F(ResizableTest, KeptSizeHoldsWhileTheWindowChangesAndTheOwnerHears) {
    ResizableState state;
    std::vector<std::vector<float>> notified;
    const Split outline{Axis::horizontal, {280, {160, 320}}, {std::nullopt, {100, 1e9f}}};
    draw([&](Window&, App&) { return split_tree(outline, state, notified); });
    EXPECT_EQ(state.sizes(), (std::vector<float>{280, 119}));
    platform_window().resize_content({600, 300});
    draw([&](Window&, App&) { return split_tree(outline, state, notified); });
    // All 200 new pixels go to the panel without an initial size: 599 - 280 = 319.
    EXPECT_EQ(state.sizes(), (std::vector<float>{280, 319}));
    // Draws again with nothing changed, which must add no third notification.
    draw([&](Window&, App&) { return split_tree(outline, state, notified); });
    EXPECT_EQ(notified, (std::vector<std::vector<float>>{{280, 119}, {280, 319}}))
        << "once for the first room and once for the new";
}

TEST_F(ResizableTest, ResizingByCodeMovesTheNeighbourAndNotifies) {
    ResizableState state;
    std::vector<std::vector<float>> notified;
    const Split history{Axis::vertical, {std::nullopt, {100, 1e9f}}, {120, {120, 150}}};
    draw([&](Window&, App&) { return split_tree(history, state, notified); });
    // Drops the notification from the first layout, so that only those from resize_panel are
    // compared.
    notified.clear();
    // Panel 1 gets 140 and its neighbour the remaining 299 - 140 = 159. The request for 400 below
    // is held to the greatest size, 150.
    state.resize_panel(1, 140, window(), app());
    EXPECT_EQ(state.sizes(), (std::vector<float>{159, 140}));
    state.resize_panel(1, 400, window(), app());
    EXPECT_EQ(state.sizes(), (std::vector<float>{149, 150}));
    // Asks for the size the panel already has; the owner hears nothing, so two notifications are
    // expected from three calls.
    state.resize_panel(1, 150, window(), app());
    EXPECT_EQ(notified, (std::vector<std::vector<float>>{{159, 140}, {149, 150}}));
    EXPECT_TRUE(redraw_if_asked());
}

TEST(PanelSizes, SameNumberOfPanelsKeepsDraggedSizesAndNewCountStartsAfresh) {
    PanelSizes sizes;
    sizes.set_panels({{280, {160, 640}}, {std::nullopt, {}}});
    sizes.set_available(800);
    ASSERT_TRUE(sizes.resize(0, 400));
    // The count is still two, so the dragged 400 is kept but cut to the new limit of 300 and does
    // not fall back to 280. No handle is subtracted here, so the other panel gets 500.
    sizes.set_panels({{280, {160, 300}}, {std::nullopt, {}}});
    EXPECT_EQ(sizes.sizes(), (std::vector<float>{300, 500}));
    // A third panel discards the dragged size: 280 and 100 are the initial sizes, and the middle
    // panel takes the other 420 of 800.
    sizes.set_panels({{280, {160, 300}}, {std::nullopt, {}}, {100, {}}});
    EXPECT_EQ(sizes.sizes(), (std::vector<float>{280, 420, 100}));
}

}  // namespace
}  // namespace ui::testing
