/*
 * Draws the on/off control for one frame: it derives target colours and a knob position from
 * `checked_`, lets ui::transition move the shown values towards them, adds the focus rings and
 * hands the track to the base's render_toggle. The Switch is used up by rendering, so the motion
 * between frames hangs on `id_` and the names "track" and "knob"; an id that changed from frame to
 * frame would break it.
 */
#include "penloft/app/switch/switch.h"

#include <chrono>

#include "penloft/canvas/palette.h"
#include "ui/kit/control_focus.h"
#include "ui/kit/theme.h"
#include "ui/kit/transition.h"

namespace penloft::app::switch_control {

namespace {

// These sizes depend on each other and on the track's padding of 2: the inner width is 28 - 4 =
// 24, twice the knob, and the inner height is 16 - 4 = 12, exactly the knob.
constexpr float kKnob = 12;
constexpr float kTrackWidth = 28;
constexpr float kTrackHeight = 16;

// A ring `outset` px beyond the track on every side.
ui::Div ring(float outset, float width, float radius, ui::Hsla colour) {
    // An outset of 4 gives a box of 36 by 24 placed at (-4, -4), which centres it on the track.
    return ui::div()
        .absolute(ui::Pixels{-outset}, ui::Pixels{-outset})
        .w(ui::Pixels{kTrackWidth + 2 * outset})
        .h(ui::Pixels{kTrackHeight + 2 * outset})
        .border(ui::Pixels{width})
        .rounded(ui::Pixels{radius})
        .border_color(colour);
}

}  // namespace

ui::Div Switch::render(ui::Window& window, ui::App& app) && {
    // A focus handle that is already set is kept; otherwise one is obtained for this id, so the
    // control can be asked about focus in the next line.
    if (!focus_) focus_ = ui::control_focus(window, id_);
    const bool focused = focus_->is_focused(window.focus());
    const bool dark = ui::theme(app).is_dark();
    const canvas::Palette palette = canvas::Palette::make(dark);
    const ui::Hsla ink = palette.ink;
    // Off is the same ink at 12 per cent, so the transition changes only the strength of the
    // colour.
    const ui::Hsla track_target = checked_ ? ink : ink.opacity(0.12F);
    // On a dark page the knob is near black over the light track, else the page's ink.
    const ui::Hsla knob_colour = !dark     ? palette.background
                                 : checked_ ? canvas::Palette::light().ink
                                            : ink;
    const bool reduced = ui::no_animation(app);
    const ui::Hsla track_colour =
        ui::transition(window, app, id_, "track", track_target,
                       {.duration = std::chrono::milliseconds(120),
                        .curve = ui::CubicBezier::ease_out(),
                        .reduced_motion = reduced});
    // The knob travels its own width, from 0 to 12. Added to the padding, that puts its left edge
    // at 14 and its right edge at 26, leaving the same 2 px gap as on the other side.
    const float knob_left = ui::transition(window, app, id_, "knob", checked_ ? kKnob : 0.F,
                                           {.duration = std::chrono::milliseconds(160),
                                            .curve = ui::CubicBezier{0.2F, 0, 0, 1},
                                            .reduced_motion = reduced});
    auto track = ui::div()
                     .flex_row()
                     .items_center()
                     .flex_shrink(0)
                     .w(ui::Pixels{kTrackWidth})
                     .h(ui::Pixels{kTrackHeight})
                     .p(ui::Pixels{2})
                     .rounded(ui::Pixels{4})
                     .bg(track_colour)
                     .child(ui::AnyElement(
                         ui::div()
                             .size(ui::Pixels{kKnob})
                             .rounded(ui::Pixels{2})
                             .bg(knob_colour)
                             .margin({ui::Pixels{0}, ui::Pixels{0}, ui::Pixels{0},
                                      ui::Pixels{knob_left}})));
    // The rings are absolutely positioned, so gaining focus does not push the knob or the label.
    // Their radii are the track's 4 plus the outset, 8 and 5, which keeps the corners concentric.
    if (focused) {
        std::move(track)
            .child(ui::AnyElement(ring(4, 3, 8, ink.opacity(0.5F))))
            .child(ui::AnyElement(ring(1, 1, 5, ink)));
    }
    return render_toggle(std::move(track), window, app, ui::AccessRole::switch_button);
}

}  // namespace penloft::app::switch_control
