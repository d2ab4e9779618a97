/*
 * Checks buttons, toggles and key badges by drawing them in a test window, sending pointer and key
 * input, and reading back handler calls, painted text or scene primitives. The closure passed to
 * draw builds the later frames too, so a test changes a captured local and draws again to give a
 * control its new state. Time moves by hand: advancing the dispatcher's clock makes tooltips and
 * animations due, and redraw_if_asked tells whether a frame was wanted.
 */
#include "ui/kit/button.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/input/keymap.h"
#include "ui/kit/actions.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/kbd.h"
#include "ui/kit/switch.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using ButtonTest = KitTest;

// Each control sits alone at the top left of the window.
TEST_F(ButtonTest, ClicksReachEnabledButtonsOnly) {
    struct Case {
        const char* name;
        bool disabled;
        int clicks;
    };
    // Both cases install the same handler, so the zero comes from the disabled state and not from
    // a missing handler.
    for (const Case& c : {Case{"enabled", false, 1}, Case{"disabled", true, 0}}) {
        int clicks = 0;
        draw([&](Window&, App&) {
            return AnyElement(div().child(
                Button("save").label("Save").disabled(c.disabled).on_click([&](Window&, App&) {
                    ++clicks;
                })));
        });
        click_and_redraw({10, 10});
        EXPECT_EQ(clicks, c.clicks) << c.name;
    }
}

TEST_F(ButtonTest, ShowsItsLabelIconAndKeyBadge) {
    draw([](Window&, App&) {
        return AnyElement(
            div().child(Button("save").label("Save").icon(IconName::Check).key_badge("Ctrl+S")));
    });
    // Painted texts are joined with "|". The icon is no text, so it is counted below as an
    // SvgPrimitive.
    EXPECT_EQ(painted_text(), "Save|Ctrl+S");
    size_t icons = 0;
    for (const auto& primitive : window().scene().primitives)
        icons += std::holds_alternative<SvgPrimitive>(primitive);
    EXPECT_EQ(icons, 1u);
}

TEST_F(ButtonTest, DisabledButtonStillShowsItsTooltip) {
    draw([](Window&, App&) {
        return AnyElement(div().child(
            icon_button("close", IconName::Close).disabled(true).tooltip(tooltip("Close Pane"))));
    });
    move_to({10, 10});
    // The tooltip appears after a delay, and 600 ms is long enough for it. The icon button paints
    // no text itself, so the tooltip is all that is read back.
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(600));
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_EQ(painted_text(), "Close Pane");
}

TEST_F(ButtonTest, TooltipOfAnActionShowsTheKeysBoundWhereTheButtonIsFocused) {
    const FocusHandle focus = FocusHandle::create();
    // The binding applies only in a "Button" context, so the tooltip needs the handle that the
    // button tracks to find Ctrl+Enter. Looked up on an empty path, the action would have no key.
    app().bind_keys({*KeyBinding::make("ctrl-enter", std::make_unique<Confirm>(), "Button")});
    draw([&](Window&, App&) {
        return AnyElement(div().child(
            Button("go").label("Go").track_focus(focus).tooltip(tooltip("Run", Confirm{}, focus))));
    });
    click_and_redraw({10, 10});
    // The press quiets the tooltip until the pointer leaves and comes back.
    move_to({300, 300});
    move_to({12, 12});
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(600));
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_EQ(painted_text(), "Go|Run|Ctrl+Enter");
}

TEST_F(ButtonTest, FocusedButtonClicksOnEnterAndSpace) {
    const FocusHandle focus = FocusHandle::create();
    int clicks = 0;
    draw([&](Window&, App&) {
        return AnyElement(div().child(Button("ok").label("OK").track_focus(focus).on_click(
            [&](Window&, App&) { ++clicks; })));
    });
    press("enter");
    EXPECT_EQ(clicks, 0) << "keys reach a button only while it holds the keyboard";
    focus.focus(window().focus());
    window().draw();
    // The count is still 0 here, so Enter and Space have to add one click each to make 2.
    press("enter");
    press("space");
    EXPECT_EQ(clicks, 2);
}

// A check box and a switch ask for the opposite of the state they are drawn with, by mouse and,
// while focused, by keyboard; the owner keeps the state.
TEST_F(ButtonTest, ToggleControlsAskForTheOtherState) {
    for (const char* kind : {"checkbox", "switch"}) {
        bool on = false;
        std::vector<bool> asked;
        const FocusHandle focus = FocusHandle::create();
        draw([&](Window&, App&) {
            // Keeps the wanted state as an owner would. Drawn off, the control asks for true;
            // drawn on, for false; drawn off again, for true. A control that was not told its new
            // state would repeat its first request.
            auto handler = [&](bool wanted, Window&, App&) {
                asked.push_back(wanted);
                on = wanted;
            };
            if (std::string_view(kind) == "checkbox") {
                return AnyElement(div().child(
                    Checkbox("c").label("Wrap").checked(on).track_focus(focus).on_click(handler)));
            }
            return AnyElement(div().child(
                Switch("s").label("Wrap").checked(on).track_focus(focus).on_click(handler)));
        });
        // The owner's state lives outside the window here: draw after each change.
        click({5, 5});
        window().draw();
        click({5, 5});
        window().draw();
        // No call sets the focus here: the clicks before have given the control the keyboard.
        press("space");
        EXPECT_EQ(asked, (std::vector<bool>{true, false, true})) << kind;
        EXPECT_EQ(painted_text(), "Wrap") << kind;
    }
}

// The left edge of the last frame's switch knob (white, 14 wide), or -1 when none is drawn.
float switch_knob_x(const Scene& scene) {
    // The scene holds plain quads, so the knob is known by its look alone. If the switch changes
    // the knob's colour or width, this returns -1 and has to follow.
    for (const Quad& quad : quads(scene)) {
        if (quad.background == white() && quad.bounds.size.width == 14) return quad.bounds.left();
    }
    return -1.0f;
}

TEST_F(ButtonTest, SwitchKnobSlidesOverWhenToggled) {
    bool on = false;
    draw([&](Window&, App&) { return AnyElement(div().child(Switch("s").checked(on))); });
    const float off = switch_knob_x(window().scene());
    on = true;
    // This draw is the first to see the new state and starts the slide, so the knob has not moved
    // yet.
    window().draw();
    EXPECT_EQ(switch_knob_x(window().scene()), off) << "the slide starts where the knob was";
    // 60 ms falls within the slide, so the knob is somewhere past its start. The next step makes
    // 160 ms in all, by which time it rests 14 further right and asks for no more frames.
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(60));
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_GT(switch_knob_x(window().scene()), off);
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(100));
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_EQ(switch_knob_x(window().scene()), off + 14);
    EXPECT_FALSE(redraw_if_asked()) << "no frames once it has arrived";
}

TEST_F(ButtonTest, SwitchKnobJumpsOverWhenTheDesktopReducesMotion) {
    platform_.reduce_motion = true;
    bool on = false;
    draw([&](Window&, App&) { return AnyElement(div().child(Switch("s").checked(on))); });
    const float off = switch_knob_x(window().scene());
    // The clock is not advanced in this test, so the very next draw has to show the knob at its
    // end, off + 14.
    on = true;
    window().draw();
    EXPECT_EQ(switch_knob_x(window().scene()), off + 14);
    // The frame the change asked for is the last.
    redraw_if_asked();
    EXPECT_FALSE(redraw_if_asked()) << "nothing left to animate";
}

TEST_F(ButtonTest, DisabledToggleIgnoresClicks) {
    int calls = 0;
    draw([&](Window&, App&) {
        return AnyElement(div().child(
            Switch("s").disabled(true).on_click([&](bool, Window&, App&) { ++calls; })));
    });
    click_and_redraw({5, 5});
    EXPECT_EQ(calls, 0);
}

TEST_F(ButtonTest, KbdShowsTheKeystrokeAsTheUserReadsIt) {
    draw([](Window&, App&) {
        return AnyElement(div().child(Kbd(*Keystroke::parse("secondary-shift-s"))));
    });
    // The badge shows the display form, where secondary has become Ctrl, and not the text that was
    // parsed.
    EXPECT_EQ(painted_text(), "Ctrl+Shift+S");
}

}  // namespace
}  // namespace ui::testing
