/*
 * Draws the switch in a test window and judges it by the quads that end up in the scene, found by
 * their size alone. A draw with a new checked value stands for the owner's state changing, since
 * the click handler only records the value it was asked for. Covered are the resting positions and
 * colours, the slide between them, and the rings around a focused switch.
 */
#include "penloft/app/switch/switch.h"

#include <gtest/gtest.h>

#include <optional>

#include "penloft/canvas/palette.h"
#include "tests/ui/kit/kit_fixture.h"
#include "ui/kit/transition.h"

namespace penloft::app::switch_control {
namespace PENLOFT_FILE_LOCAL {

class SwitchTest : public ui::testing::KitTest {
protected:
    void draw_switch(bool checked) {
        draw([this, checked](ui::Window&, ui::App&) {
            return ui::AnyElement(ui::div().p(ui::Pixels{10}).child(ui::AnyElement(
                Switch("telemetry").checked(checked).on_click(
                    [this](bool value, ui::Window&, ui::App&) { asked_ = value; }))));
        });
    }
    // The quad of the given size in the last frame.
    std::optional<ui::Quad> quad_sized(float width, float height) {
        // Gives the first match in scene order, so a size must belong to one part of the switch
        // for the answer to mean anything.
        for (const ui::Quad& quad : ui::testing::quads(window().scene())) {
            if (quad.bounds.size == ui::Size{width, height}) return quad;
        }
        return std::nullopt;
    }

    // Stays empty until a click, so a missing callback can't pass for a request of false.
    std::optional<bool> asked_;
};

TEST_F(SwitchTest, OffAndOnInTheLightAppearance) {
    // Without this the second draw would catch the knob partway through its slide.
    ui::set_no_animation(app(), true);
    const canvas::Palette light = canvas::Palette::light();
    draw_switch(false);
    auto track = quad_sized(28, 16);
    auto knob = quad_sized(12, 12);
    ASSERT_TRUE(track && knob);
    EXPECT_EQ(track->background, light.ink.opacity(0.12F));
    EXPECT_EQ(knob->background, light.background);
    EXPECT_EQ(knob->bounds.left(), track->bounds.left() + 2);

    draw_switch(true);
    track = quad_sized(28, 16);
    knob = quad_sized(12, 12);
    EXPECT_EQ(track->background, light.ink);
    // The knob keeps a margin of 2 on both sides: 28 - 2 - 12 = 14.
    EXPECT_EQ(knob->bounds.left(), track->bounds.left() + 14);

    click({track->bounds.left() + 4, track->bounds.top() + 4});
    EXPECT_EQ(asked_, false) << "a click asks for the opposite of what is drawn";
}

TEST_F(SwitchTest, TogglingSlidesTheKnob) {
    // This frame gives the slide its starting point; the next one begins the move.
    draw_switch(false);
    draw_switch(true);
    const auto track = quad_sized(28, 16);
    const auto knob = quad_sized(12, 12);
    ASSERT_TRUE(track && knob);
    EXPECT_LT(knob->bounds.left(), track->bounds.left() + 14) << "not there at once";
    // Moving the clock changes nothing on screen by itself, so the switch is drawn again to see
    // the knob at its end.
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(200));
    draw_switch(true);
    EXPECT_EQ(quad_sized(12, 12)->bounds.left(), track->bounds.left() + 14);
}

TEST_F(SwitchTest, TheRingsShowOnlyWhileTheSwitchHoldsTheKeyboard) {
    const ui::FocusHandle focus = ui::FocusHandle::create();
    auto build = [&](ui::Window&, ui::App&) {
        return ui::AnyElement(ui::div().p(ui::Pixels{10}).child(
            ui::AnyElement(Switch("show-resolved-switch").label("Show Resolved").track_focus(focus))));
    };
    draw(build);
    EXPECT_FALSE(quad_sized(36, 24));
    focus.focus(window().focus());
    draw(build);
    const auto halo = quad_sized(36, 24);
    // The rings are centred on the 28 by 16 track: 4 more on each side gives 36 by 24, and 1 more
    // gives 30 by 18.
    const auto inner = quad_sized(30, 18);
    const auto track = quad_sized(28, 16);
    ASSERT_TRUE(halo && inner && track);
    EXPECT_EQ(halo->bounds.origin, (track->bounds.origin - ui::Point{4, 4}));
    EXPECT_EQ(inner->bounds.origin, (track->bounds.origin - ui::Point{1, 1}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::switch_control
