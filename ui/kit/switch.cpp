/*
 * Builds the switch's picture, a white knob inside a rounded track, with the knob's place and the
 * track's colour both taken from running transitions, and hands it to render_toggle as the control
 * to be toggled.
 */
#include "ui/kit/switch.h"

#include "ui/kit/theme.h"
#include "ui/kit/transition.h"

namespace ui {

Div Switch::render(Window& window, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    constexpr float kWidth = 32;
    constexpr float kHeight = 18;
    constexpr float kKnob = 14;
    // Toggling slides the knob and fades the track rather than jumping.
    const TransitionSpec slide{.duration = std::chrono::milliseconds(120),
                               .curve = CubicBezier::ease_out(),
                               .reduced_motion = false};
    // The left margin that places the knob. Checked, it is 32 - 14 - 4 = 14 pixels, where the 4 is
    // the track's padding of 2 at each end, so the knob stops 2 pixels short of the right edge.
    // Changing the padding means changing the 4 as well.
    const float knob_left =
        transition(window, app, id_, "knob", checked_ ? kWidth - kKnob - 4 : 0.0f, slide);
    const Hsla track_color = transition(window, app, id_, "track",
                                        checked_ ? colors.accent : colors.switch_background, slide);
    Div knob = div()
                   .size(Pixels{kKnob})
                   .rounded(Pixels{kKnob / 2})
                   .bg(white())
                   .shadow({BoxShadow{.color = black().opacity(0.2f),
                                      .offset = {0, 1},
                                      .blur_radius = 2,
                                      .spread_radius = 0}});
    // A corner radius of half the height makes the track's ends half circles, as half its size
    // makes the knob round.
    Div track =
        div()
            .flex_row()
            .items_center()
            .w(Pixels{kWidth})
            .h(Pixels{kHeight})
            .padding(padding_xy(0, 2))
            .rounded(Pixels{kHeight / 2})
            .bg(track_color)
            .child(std::move(knob).margin({Pixels{0}, Pixels{0}, Pixels{0}, Pixels{knob_left}}));
    return render_toggle(std::move(track), window, app, AccessRole::switch_button);
}

}  // namespace ui
