#include "ui/kit/panel_group.h"

#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace ui::testing {
namespace {

const Hsla kFirst = rgb(0xff0000);

class PanelGroupTest : public KitTest {
protected:
    // Three panels in the 400 x 300 window: 100 (50..200), 100 (at least 50) and the rest (at
    // least 50), with 4-pixel handles between them.
    void make(Axis axis) {
        group.emplace(app().new_entity<PanelGroupState>([axis](Context<PanelGroupState>&) {
            PanelGroupState state(axis);
            state.add_panel({.size = 100, .min = 50, .max = 200});
            state.add_panel({.size = 100, .min = 50, .max = std::nullopt});
            state.add_panel({.size = 100, .min = 50, .max = std::nullopt});
            return state;
        }));
        resized = app().subscribe<PanelsResized>(
            *group,
            [this](const Entity<PanelGroupState>&, const PanelsResized&, App&) { ++resizes; });
        draw([this](Window&, App&) {
            return AnyElement(ResizablePanelGroup(*group)
                                  .child(AnyElement(div().size_full().bg(kFirst)))
                                  .child(AnyElement(div().size_full()))
                                  .child(AnyElement(div().size_full())));
        });
    }
    void drag(Point from, Point to) {
        send(MouseDown{
            .button = MouseButton::left, .position = from, .modifiers = {}, .click_count = 1});
        redraw_if_asked();
        // Halfway first: the drag follows the mouse off the handle.
        const Point half{(from.x + to.x) / 2, (from.y + to.y) / 2};
        move_to(half, MouseButton::left);
        redraw_if_asked();
        move_to(to, MouseButton::left);
        redraw_if_asked();
        send(MouseUp{
            .button = MouseButton::left, .position = to, .modifiers = {}, .click_count = 1});
        redraw_if_asked();
    }
    std::vector<float> sizes() { return group->read(app()).sizes(); }

    std::optional<Entity<PanelGroupState>> group;
    Subscription resized;
    int resizes = 0;
};

TEST_F(PanelGroupTest, DraggingAHandleMovesTheBoundaryWithinThePanelsBounds) {
    struct Case {
        const char* name;
        Axis axis;
        Point from;
        Point to;
        std::vector<float> expected;
    };
    const std::vector<Case> cases{
        {"grow the first", Axis::horizontal, {102, 50}, {152, 50}, {150, 50, 100}},
        {"shrink the first to its minimum", Axis::horizontal, {102, 50}, {10, 50}, {50, 150, 100}},
        {"the neighbour keeps its minimum", Axis::horizontal, {102, 50}, {390, 50}, {150, 50, 100}},
        {"the last panel keeps its minimum",
         Axis::horizontal,
         {206, 50},
         {390, 50},
         {100, 242, 100}},
        {"down a column", Axis::vertical, {50, 102}, {50, 132}, {130, 70, 100}},
    };
    for (const Case& c : cases) {
        resizes = 0;
        make(c.axis);
        drag(c.from, c.to);
        EXPECT_EQ(sizes(), c.expected) << c.name;
        EXPECT_GT(resizes, 0) << c.name;
    }
}

TEST_F(PanelGroupTest, PanelsAreDrawnAtTheirSizesAndMovesAfterReleaseDoNothing) {
    make(Axis::horizontal);
    drag({102, 50}, {132, 50});
    const auto first = quads(window().scene());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().background, kFirst);
    EXPECT_EQ(first.front().bounds.size.width, 130);
    resizes = 0;
    move_to({200, 50});
    redraw_if_asked();
    EXPECT_EQ(resizes, 0);
    EXPECT_EQ(sizes(), (std::vector<float>{130, 70, 100}));
}

TEST_F(PanelGroupTest, SettingASizeKeepsItWithinThePanelsBounds) {
    make(Axis::horizontal);
    for (const auto& [wanted, kept] :
         {std::pair{500.0f, 200.0f}, {10.0f, 50.0f}, {120.0f, 120.0f}}) {
        group->update(app(), [&](PanelGroupState& state, Context<PanelGroupState>& cx) {
            state.set_size(0, wanted, cx);
        });
        EXPECT_EQ(sizes().front(), kept) << wanted;
    }
    EXPECT_EQ(resizes, 3);
}

}  // namespace
}  // namespace ui::testing
