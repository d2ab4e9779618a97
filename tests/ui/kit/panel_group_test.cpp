/*
 * Tests a group of resizable panels: how sizes answer to drags, window changes, direct sizing and
 * new bounds. The sizes live in a PanelGroupState entity, while ResizablePanelGroup draws them and
 * turns pointer input into changes. The fixture's make() must come first, since it creates the
 * state, listens for PanelsResized and draws. Sizes and handles share the window's length, so what
 * one panel gains another gives up, until minimums leave no room. Tests compare the sizes and also
 * the events, because an owner must hear of each change and of nothing else.
 */
#include "ui/kit/panel_group.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using Panel = PanelGroupState::Panel;

// Only the first panel is painted in this colour, which is how its painted width is found in the
// scene.
const Hsla kFirst = rgb(0xff0000);

// Three panels: 100 (50..200), 100 (at least 50) and one that stretches (at least 50), with
// 4-pixel handles between them; in the 400 x 300 window the last gets 192.
const std::vector<Panel> kThree{{.size = 100, .min = 50, .max = 200},
                                {.size = 100, .min = 50, .max = std::nullopt},
                                {.size = std::nullopt, .min = 50, .max = std::nullopt}};
// The document window's split: a body that stretches (at least 100) above a pane of 120
// (120..180).
const std::vector<Panel> kBodyAndPane{{.size = std::nullopt, .min = 100, .max = std::nullopt},
                                      {.size = 120, .min = 120, .max = 180}};

class PanelGroupTest : public KitTest {
protected:
    // Builds a new state, listener and drawing, replacing those of an earlier call, so a test can
    // run several layouts in one window. The sizes settle in the first layout, which is itself
    // heard, so tests that count events clear the record afterwards.
    void make(Axis axis, const std::vector<Panel>& panels = kThree) {
        group.emplace(app().new_entity<PanelGroupState>([&](Context<PanelGroupState>&) {
            PanelGroupState state(axis);
            for (const Panel& panel : panels)
                state.add_panel(panel);
            return state;
        }));
        resized = app().subscribe<PanelsResized>(
            *group, [this](const Entity<PanelGroupState>&, const PanelsResized&, App& cx) {
                // Records the complete sizes as they stand when the event arrives, so the last
                // element is the layout after the latest change.
                heard.push_back(group->read(cx).sizes());
            });
        // The count is copied because the drawing callback outlives this call and the panels it
        // was given.
        draw([this, count = panels.size()](Window&, App&) {
            ResizablePanelGroup drawn(*group);
            for (size_t i = 0; i < count; ++i) {
                std::move(drawn).child(
                    AnyElement(div().size_full().bg(i == 0 ? kFirst : rgb(0x0000ff))));
            }
            return AnyElement(std::move(drawn));
        });
        // Runs a further frame if the first layout asked for one.
        redraw_if_asked();
    }
    // Sends a whole drag, with a redraw after each step so that every move meets the layout the
    // one before it produced. The start must lie on a handle: with kThree they cover 100 to 104
    // and 204 to 208, hence the 102 and 206 in the cases.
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
    // The platform window is resized before the event is sent, so both give the same size. Redraws
    // then repeat until none is asked for, since a layout that changes sizes may need another
    // frame.
    void resize_window(Size size) {
        platform_window().resize_content(size);
        send(Resize{.viewport = size, .scale_factor = 1});
        while (redraw_if_asked()) {
        }
    }
    // Goes through update() because the state needs its context to tell others of the change.
    void set_size(size_t index, float size) {
        group->update(app(), [&](PanelGroupState& state, Context<PanelGroupState>& cx) {
            state.set_size(index, size, cx);
        });
    }
    std::vector<float> sizes() { return group->read(app()).sizes(); }
    // The width of the first panel as the last frame painted it.
    float first_painted_width() {
        for (const Quad& quad : quads(window().scene())) {
            if (quad.background == kFirst) return quad.bounds.size.width;
        }
        // Records a failure without leaving the test, as a function that returns a value cannot
        // use the fatal kind; the 0 is only there to return something.
        ADD_FAILURE() << "the first panel is not painted";
        return 0;
    }

    // Empty until make() is called, so nothing else in the fixture may be used before it.
    std::optional<Entity<PanelGroupState>> group;
    Subscription resized;
    std::vector<std::vector<float>> heard;
};

TEST_F(PanelGroupTest, DraggingAHandleMovesTheBoundaryWithinThePanelsBounds) {
    struct Case {
        const char* name;
        Axis axis;
        std::vector<Panel> panels;
        Point from;
        Point to;
        std::vector<float> expected;
    };
    // In the first case 50 pixels move from the second panel to the first. In the third, the first
    // could reach 200, but its neighbour has only 50 to give above its minimum, so it stops at
    // 150. In the sixth, the pane would grow by 128 to 248, is held at 180, and the body gives up
    // 60, from 176 to 116.
    const std::vector<Case> cases{
        {"grow the first", Axis::horizontal, kThree, {102, 50}, {152, 50}, {150, 50, 192}},
        {"shrink the first to its minimum",
         Axis::horizontal,
         kThree,
         {102, 50},
         {10, 50},
         {50, 150, 192}},
        {"the neighbour keeps its minimum",
         Axis::horizontal,
         kThree,
         {102, 50},
         {390, 50},
         {150, 50, 192}},
        {"the stretching panel keeps its minimum",
         Axis::horizontal,
         kThree,
         {206, 50},
         {390, 50},
         {100, 242, 50}},
        {"down a column", Axis::vertical, kThree, {50, 102}, {50, 132}, {130, 70, 92}},
        {"a pane below a stretching body grows up to its maximum",
         Axis::vertical,
         kBodyAndPane,
         {50, 178},
         {50, 50},
         {116, 180}},
        {"a pane below a stretching body keeps its minimum",
         Axis::vertical,
         kBodyAndPane,
         {50, 178},
         {50, 190},
         {176, 120}},
    };
    for (const Case& c : cases) {
        make(c.axis, c.panels);
        const std::vector<float> before = sizes();
        // The first layout has been heard by now and must not count as the drag's doing.
        heard.clear();
        drag(c.from, c.to);
        EXPECT_EQ(sizes(), c.expected) << c.name;
        // True of the last case: the pane is already at its minimum, so dragging the handle down
        // by 12 must stay silent.
        if (c.expected == before) {
            EXPECT_TRUE(heard.empty()) << c.name << ": nothing changed";
        } else {
            ASSERT_FALSE(heard.empty()) << c.name;
            // A drag has more than one move and may be heard more than once; only the last layout
            // has to match.
            EXPECT_EQ(heard.back(), c.expected) << c.name;
        }
    }
}

TEST_F(PanelGroupTest, PanelsAreDrawnAtTheirSizesAndMovesAfterReleaseDoNothing) {
    make(Axis::horizontal);
    drag({102, 50}, {132, 50});
    // Reads the painted scene as well as the state, to show that the drag reached the screen.
    EXPECT_EQ(first_painted_width(), 130);
    heard.clear();
    // No button is held in this move, so it must not carry on the finished drag.
    move_to({200, 50});
    redraw_if_asked();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(sizes(), (std::vector<float>{130, 70, 192}));
}

// The document window keeps its outline and history panes while the window is resized: only
// the stretching panel follows the room, and the owner hears of each change.
TEST_F(PanelGroupTest, WhenTheRoomChangesOnlyTheStretchingPanelFollows) {
    struct Case {
        const char* name;
        Axis axis;
        std::vector<Panel> panels;
        std::vector<float> first_layout;
        Size resized_to;
        std::vector<float> expected;
    };
    // The stretching panel gets the length less the handles and the fixed panels: 300 - 8 - 200 =
    // 92. At 220 that leaves 12, so it stops at its minimum of 50 and the group is longer than its
    // window. In the column it is 500 - 4 - 120 = 376.
    const std::vector<Case> cases{
        {"narrower", Axis::horizontal, kThree, {100, 100, 192}, {300, 300}, {100, 100, 92}},
        {"wider", Axis::horizontal, kThree, {100, 100, 192}, {600, 300}, {100, 100, 392}},
        {"too narrow: the others still hold, the stretching one its minimum",
         Axis::horizontal,
         kThree,
         {100, 100, 192},
         {220, 300},
         {100, 100, 50}},
        {"a stretching body above a pane",
         Axis::vertical,
         kBodyAndPane,
         {176, 120},
         {400, 500},
         {376, 120}},
    };
    for (const Case& c : cases) {
        heard.clear();
        make(c.axis, c.panels);
        EXPECT_EQ(heard, std::vector<std::vector<float>>{c.first_layout})
            << c.name << ": the first layout is heard";
        heard.clear();
        resize_window(c.resized_to);
        EXPECT_EQ(sizes(), c.expected) << c.name;
        // Exactly one event for the resize, however many frames were drawn until the layout
        // settled.
        EXPECT_EQ(heard, std::vector<std::vector<float>>{c.expected}) << c.name;
        // The length is measured along the group's axis, so a column reports the height.
        EXPECT_EQ(group->read(app()).length(),
                  c.axis == Axis::horizontal ? c.resized_to.width : c.resized_to.height)
            << c.name;
        // Restores the usual window for the next case, whose first layout is worked out from it.
        // What is heard here is cleared at the top of the loop.
        resize_window(kViewport);
    }
}

TEST_F(PanelGroupTest, TheOwnerIsNotifiedOfANewLengthThatChangesNoSize) {
    make(Axis::horizontal, kThree);
    int notified = 0;
    // Counts every notification of the entity, which is wider than PanelsResized: a new length
    // notifies even where no size changes.
    const Subscription observed =
        app().observe(*group, [&](const Entity<PanelGroupState>&, App&) { ++notified; });
    heard.clear();
    // Already at its minimum, the stretching panel keeps its size.
    resize_window({220, 300});
    // The step to 220 did change a size, from 192 to 50, so both records start again before the
    // step that matters.
    notified = 0;
    heard.clear();
    resize_window({210, 300});
    EXPECT_GT(notified, 0);
    EXPECT_TRUE(heard.empty());
}

TEST_F(PanelGroupTest, SettingASizeKeepsItWithinThePanelsBounds) {
    make(Axis::horizontal);
    heard.clear();
    struct Case {
        size_t index;
        float wanted;
        std::vector<float> expected;
    };
    // Each case starts from the sizes the one before left, and the three always add up to 392.
    // Setting the first panel moves the stretching one: 392 - 200 - 100 = 92. Setting the
    // stretching one to 200 takes 28 from the second, from 100 to 72; asking for 500 gets only the
    // 22 left above its minimum.
    const std::vector<Case> cases{
        {0, 500, {200, 100, 92}},
        {0, 10, {50, 100, 242}},
        {0, 120, {120, 100, 172}},
        // The stretching panel takes its size from the panel before it.
        {2, 200, {120, 72, 200}},
        {2, 500, {120, 50, 222}},
    };
    // Values that are not finite are ignored outright rather than held to a bound, so even minus
    // infinity does not shrink a panel to its minimum.
    const std::vector<Case> ignored{
        {0, std::numeric_limits<float>::quiet_NaN(), {120, 50, 222}},
        {1, std::numeric_limits<float>::infinity(), {120, 50, 222}},
        {2, -std::numeric_limits<float>::infinity(), {120, 50, 222}},
    };
    for (const Case& c : cases) {
        set_size(c.index, c.wanted);
        EXPECT_EQ(sizes(), c.expected) << c.index << " to " << c.wanted;
    }
    // Every case changes some size, so there is one event for each.
    EXPECT_EQ(heard.size(), cases.size());
    set_size(0, 120);
    EXPECT_EQ(heard.size(), cases.size()) << "a size that stays is not heard";
    for (const Case& c : ignored) {
        set_size(c.index, c.wanted);
        EXPECT_EQ(sizes(), c.expected) << c.index << " to " << c.wanted;
    }
    EXPECT_EQ(heard.size(), cases.size());
}

// The document window's outline may be at most half as wide as the window, so its maximum follows
// the window's width.
TEST_F(PanelGroupTest, NewBoundsBringTheSizesInsideThemAndAreHeard) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInfinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        size_t index;
        float min;
        std::optional<float> max;
        std::vector<float> expected;
    };
    // The cases build on one another. A maximum of 80 leaves the stretching panel 392 - 80 - 100 =
    // 212. When minimum 90 meets maximum 60 the minimum wins. A minimum of 170 on the stretching
    // panel brings the sum to 410, past the 392 there are, and the others keep their sizes.
    const std::vector<Case> cases{
        {"a lower maximum shrinks the panel", 0, 50, 80, {80, 100, 212}},
        {"a higher minimum grows it", 1, 150, std::nullopt, {80, 150, 162}},
        {"a maximum below the minimum is the minimum", 0, 90, 60, {90, 150, 152}},
        {"looser bounds keep the size", 0, 10, kInfinity, {90, 150, 152}},
        {"the stretching panel's own minimum", 2, 170, std::nullopt, {90, 150, 170}},
        {"no number changes nothing", 0, kNaN, 100, {90, 150, 170}},
        {"an infinite minimum changes nothing", 1, kInfinity, std::nullopt, {90, 150, 170}},
        {"a panel past the last changes nothing", 3, 0, 10, {90, 150, 170}},
    };
    make(Axis::horizontal);
    for (const Case& c : cases) {
        const std::vector<float> before = sizes();
        heard.clear();
        group->update(app(), [&](PanelGroupState& state, Context<PanelGroupState>& cx) {
            state.set_bounds(c.index, c.min, c.max, cx);
        });
        EXPECT_EQ(sizes(), c.expected) << c.name;
        // One event when the sizes differ from before, none when the call was ignored or the sizes
        // already fitted.
        EXPECT_EQ(heard.size(), before == c.expected ? 0u : 1u) << c.name;
    }
    // A drag now stops at the first panel's new maximum.
    group->update(app(), [&](PanelGroupState& state, Context<PanelGroupState>& cx) {
        state.set_bounds(0, 50, 120, cx);
        // The second panel's minimum was raised to 150, its present size. Lowering it lets it give
        // up room, so that the first panel's maximum is what stops the drag.
        state.set_bounds(1, 50, std::nullopt, cx);
    });
    redraw_if_asked();
    // The first panel is 90 wide here, so its handle covers 90 to 94. The drag asks for 208 more
    // and gets 30.
    drag({92, 50}, {300, 50});
    EXPECT_EQ(sizes()[0], 120);
    EXPECT_EQ(first_painted_width(), 120);
}

// The document window gives its history pane a height by resizing the body above it to what
// the two leave for the pane.
TEST_F(PanelGroupTest, ResizingAStretchingBodyGivesTheRestToThePaneAfterIt) {
    make(Axis::vertical, kBodyAndPane);
    const std::vector<float> before = sizes();
    // The two share 176 + 120 = 296, so a body of 146 leaves the pane 150, inside its 120 to 180.
    set_size(0, before[0] + before[1] - 150);
    EXPECT_EQ(sizes(), (std::vector<float>{146, 150}));
    // A layout works out the stretching body again as 300 - 4 - 150 = 146, which agrees with the
    // size set, so nothing jumps back.
    redraw_if_asked();
    EXPECT_EQ(sizes(), (std::vector<float>{146, 150})) << "the next layout keeps it";
}

}  // namespace
}  // namespace ui::testing
