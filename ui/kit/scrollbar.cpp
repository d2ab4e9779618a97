#include "ui/kit/scrollbar.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "ui/kit/theme.h"

namespace ui {
namespace {

float along(Axis axis, Point point) {
    return axis == Axis::horizontal ? point.x : point.y;
}
float along(Axis axis, Size size) {
    return axis == Axis::horizontal ? size.width : size.height;
}

// Where the mouse holds the thumb, from the thumb's start, while it drags.
struct ThumbDrag {
    std::optional<float> grab;
};

// The track and thumb of one frame, along the axis.
struct Track {
    Bounds bounds;
    float start = 0;
    float length = 0;
    float thumb_start = 0;
    float thumb_length = 0;
    float max_offset = 0;

    Bounds thumb_bounds(Axis axis) const {
        if (axis == Axis::vertical) {
            return {{bounds.left(), thumb_start}, {bounds.size.width, thumb_length}};
        }
        return {{thumb_start, bounds.top()}, {thumb_length, bounds.size.height}};
    }
    // The scroll offset that puts the thumb's start at `thumb`.
    float offset_for(float thumb) const {
        const float room = length - thumb_length;
        const float share = room > 0 ? std::clamp((thumb - start) / room, 0.0f, 1.0f) : 0;
        return -share * max_offset;
    }
};

struct Frame {
    Track track;
    Hitbox hitbox;
};

std::optional<Track> track_for(Axis axis, Bounds layer, const ScrollHandle& handle) {
    const float max_offset = along(axis, handle.max_offset());
    const float viewport = along(axis, handle.bounds().size);
    if (max_offset <= 0 || viewport <= 0) return std::nullopt;
    Track track;
    track.max_offset = max_offset;
    if (axis == Axis::vertical) {
        track.bounds = {{layer.right() - Scrollbar::kThickness, layer.top()},
                        {Scrollbar::kThickness, layer.size.height}};
    } else {
        track.bounds = {{layer.left(), layer.bottom() - Scrollbar::kThickness},
                        {layer.size.width, Scrollbar::kThickness}};
    }
    track.start = along(axis, track.bounds.origin);
    track.length = along(axis, track.bounds.size);
    track.thumb_length = std::min(
        track.length,
        std::max(Scrollbar::kLeastThumb, track.length * viewport / (viewport + max_offset)));
    const float share = std::clamp(-along(axis, handle.offset()) / max_offset, 0.0f, 1.0f);
    track.thumb_start = track.start + share * (track.length - track.thumb_length);
    return track;
}

void scroll_to(Axis axis, ScrollHandle& handle, float offset) {
    Point moved = handle.offset();
    if (axis == Axis::vertical) {
        moved.y = offset;
    } else {
        moved.x = offset;
    }
    handle.set_offset(moved);
}

Bounds shrunk(Bounds bounds, float by) {
    return {
        {bounds.left() + by, bounds.top() + by},
        {std::max(bounds.size.width - 2 * by, 0.0f), std::max(bounds.size.height - 2 * by, 0.0f)}};
}

Quad filled(Bounds bounds, Hsla colour, float radius) {
    return Quad{.bounds = bounds,
                .mask = {},
                .background = colour,
                .border_color = {},
                .border_widths = {},
                .corner_radii = Corners<float>::all(radius)};
}

}  // namespace

Canvas Scrollbar::render(Window& window, App& app) && {
    auto drag = window.with_element_id(id_, [&] {
        return window.with_element_state<std::shared_ptr<ThumbDrag>>(
            window.global_element_id(), [](std::optional<std::shared_ptr<ThumbDrag>> kept) {
                auto state = kept ? *kept : std::make_shared<ThumbDrag>();
                return std::pair{state, state};
            });
    });
    const ThemeColors& colors = theme(app).colors;
    const Hsla track_colour = colors.muted_background.opacity(0.6f);
    const Hsla thumb_colour = colors.muted_foreground.opacity(drag->grab ? 0.8f : 0.5f);

    auto prepaint = [axis = axis_, handle = handle_](Bounds layer, Window& frame,
                                                     App&) -> std::any {
        auto track = track_for(axis, layer, handle);
        if (!track) return {};
        return Frame{*track, frame.insert_hitbox(track->bounds)};
    };
    auto paint = [axis = axis_, handle = handle_, drag, track_colour, thumb_colour](
                     Bounds, std::any& prepainted, Window& frame, App&) {
        const auto* painted = std::any_cast<Frame>(&prepainted);
        if (!painted) return;
        const Track track = painted->track;
        auto& scene = frame.scene_builder();
        scene.paint_quad(filled(track.bounds, track_colour, 0));
        scene.paint_quad(filled(shrunk(track.thumb_bounds(axis), 2), thumb_colour, kThickness / 2));
        frame.set_cursor_style(CursorStyle::Arrow, painted->hitbox);
        frame.on_mouse_event(
            [axis, handle, drag, track, hitbox = painted->hitbox](
                const InputEvent& event, DispatchPhase phase, Window& target, App&) mutable {
                if (phase != DispatchPhase::Bubble) return;
                if (const auto* down = std::get_if<MouseDown>(&event)) {
                    if (down->button != MouseButton::left || !target.is_hovered(hitbox)) return;
                    const float at = along(axis, down->position);
                    const bool on_thumb =
                        at >= track.thumb_start && at < track.thumb_start + track.thumb_length;
                    drag->grab = on_thumb ? at - track.thumb_start : track.thumb_length / 2;
                    scroll_to(axis, handle, track.offset_for(at - *drag->grab));
                } else if (const auto* move = std::get_if<MouseMove>(&event)) {
                    if (!drag->grab) return;
                    if (move->pressed_button != MouseButton::left) {
                        drag->grab.reset();
                    } else {
                        scroll_to(axis, handle,
                                  track.offset_for(along(axis, move->position) - *drag->grab));
                    }
                } else if (std::holds_alternative<MouseUp>(event)) {
                    if (!drag->grab) return;
                    drag->grab.reset();
                } else {
                    return;
                }
                target.refresh();
                target.stop_propagation();
                target.prevent_default();
            });
    };
    return canvas(std::move(prepaint), std::move(paint)).absolute(px(0), px(0)).size_full();
}

}  // namespace ui
