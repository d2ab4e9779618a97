/*
 * Works out a thumb from the viewport and the overflow, draws it on a track and turns presses and
 * drags back into scroll offsets. Offsets run from 0 down to minus the overflow, so scrolling
 * forward makes them smaller. A press on the thumb stores a drag that is shared between frames;
 * the frame drawn next then adds a listener that follows the mouse until the button is let go.
 */
#include "ui/kit/scrollbar.h"

#include <algorithm>
#include <memory>

#include "ui/element/canvas.h"
#include "ui/kit/theme.h"

namespace ui {
namespace {

// Where the press on the thumb fell and the scroll offset at that moment, both along the bar's
// axis.
struct Drag {
    float start = 0;
    float start_offset = 0;
};

float along(Axis axis, Point point) {
    return axis == Axis::vertical ? point.y : point.x;
}

float along(Axis axis, Size size) {
    return axis == Axis::vertical ? size.height : size.width;
}

// `offset` moved to `value` along `axis`, as the other axis had it.
Point offset_along(Axis axis, Point offset, float value) {
    return axis == Axis::vertical ? Point{offset.x, value} : Point{value, offset.y};
}

}  // namespace

Scrollbar::Thumb Scrollbar::thumb(const ScrollHandle& handle, float track, Axis axis) {
    const float viewport = along(axis, handle.bounds().size);
    const float overflow = along(axis, handle.max_offset());
    // Also keeps the divisions below from dividing by zero.
    if (viewport <= 0 || overflow <= 0 || track <= 0) return {0, 0};
    // With a viewport and track of 200 and an overflow of 600, the thumb is 200 * 200 / 800 = 50
    // long. The lower bound is capped by the track because std::clamp needs its bounds in order,
    // which a track shorter than kMinThumb would break.
    const float length =
        std::clamp(track * viewport / (viewport + overflow), std::min(kMinThumb, track), track);
    // At an offset of -300 with an overflow of 600 this is 0.5, and the thumb starts at 0.5 * 150
    // = 75.
    const float scrolled = std::clamp(-along(axis, handle.offset()) / overflow, 0.0f, 1.0f);
    return {scrolled * (track - length), length};
}

Div Scrollbar::render(Window& window, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    const Axis axis = axis_;
    const bool vertical = axis == Axis::vertical;
    Div bar = div().id(id_);
    if (vertical) {
        std::move(bar)
            .absolute(Pixels{0}, Auto{})
            .w(Pixels{kThickness})
            .h(Fraction{1})
            .with_style([](Style& style) { style.inset.right = Pixels{0}; });
    } else {
        std::move(bar)
            .absolute(Auto{}, Pixels{0})
            .w(Fraction{1})
            .h(Pixels{kThickness})
            .with_style([](Style& style) { style.inset.bottom = Pixels{0}; });
    }
    // The bar has no layout of its own yet, so the scrolling element's length gives the track's.
    const float track = along(axis, handle_.bounds().size);
    const Thumb at = thumb(handle_, track, axis);
    if (at.length <= 0) return bar;

    // A shared pointer, so that listeners set up in one frame and the rendering of the next see
    // the same drag.
    auto drag = window.with_element_state<std::shared_ptr<std::optional<Drag>>>(
        [&] {
            GlobalElementId id = window.global_element_id();
            id.path.push_back(id_);
            return id;
        }(),
        [](std::optional<std::shared_ptr<std::optional<Drag>>> kept) {
            auto state = kept ? *kept : std::make_shared<std::optional<Drag>>();
            return std::pair{state, state};
        });
    ScrollHandle handle = handle_;
    // Pixels of content per pixel of thumb travel.
    const float ratio =
        track > at.length ? along(axis, handle.max_offset()) / (track - at.length) : 0;

    Div thumb_box =
        div()
            .rounded(Pixels{(kThickness - 2) / 2})
            .bg(colors.muted_foreground.opacity(drag->has_value() ? 0.7f : 0.45f))
            .on_mouse_down(
                MouseButton::left, [drag, handle, axis](const MouseDown& down, Window& w, App&) {
                    *drag = Drag{along(axis, down.position), along(axis, handle.offset())};
                    w.stop_propagation();
                    // The next frame draws the held thumb stronger and, above all, adds the
                    // listener that follows the mouse.
                    w.refresh();
                });
    if (vertical) {
        std::move(thumb_box)
            .absolute(Pixels{at.start}, Pixels{1})
            .w(Pixels{kThickness - 2})
            .h(Pixels{at.length});
    } else {
        std::move(thumb_box)
            .absolute(Pixels{1}, Pixels{at.start})
            .w(Pixels{at.length})
            .h(Pixels{kThickness - 2});
    }
    std::move(bar)
        .bg(colors.muted_background.opacity(0.6f))
        .on_mouse_down(
            MouseButton::left,
            [handle, at, axis](const MouseDown& down, Window& w, App&) mutable {
                // A press on the track pages towards it.
                const float pressed =
                    along(axis, down.position) - along(axis, handle.bounds().origin);
                const float page = along(axis, handle.bounds().size);
                const float offset = along(axis, handle.offset());
                // With the thumb at 75 to 125 and a page of 200, a press at 30 takes an offset of
                // -300 to -100 and one at 150 takes it to -500; a press within the thumb's span
                // changes nothing.
                if (pressed < at.start) {
                    handle.set_offset(offset_along(axis, handle.offset(), offset + page));
                } else if (pressed > at.start + at.length) {
                    handle.set_offset(offset_along(axis, handle.offset(), offset - page));
                }
                w.stop_propagation();
                w.refresh();
            })
        .child(std::move(thumb_box));
    if (!drag->has_value()) return bar;
    // While the thumb is held, every mouse move of the window scrolls.
    return std::move(bar).child(
        canvas(nullptr, [drag, handle, ratio, axis](Bounds, std::any&, Window& frame, App&) {
            frame.on_mouse_event([drag, handle, ratio, axis](const InputEvent& event,
                                                             DispatchPhase phase, Window& w,
                                                             App&) mutable {
                if (phase != DispatchPhase::Capture || !drag->has_value()) return;
                const auto* move = std::get_if<MouseMove>(&event);
                // A move without the left button counts as a release that was not seen here.
                if (std::holds_alternative<MouseUp>(event) ||
                    (move && move->pressed_button != MouseButton::left)) {
                    drag->reset();
                    w.refresh();
                    return;
                }
                if (!move) return;
                // At a ratio of 600 / 150 = 4, a mouse 10 pixels further on than a press made at
                // offset -300 gives -340.
                const float delta = along(axis, move->position) - (*drag)->start;
                handle.set_offset(
                    offset_along(axis, handle.offset(), (*drag)->start_offset - delta * ratio));
                w.stop_propagation();
                w.refresh();
            });
        }));
}

}  // namespace ui
