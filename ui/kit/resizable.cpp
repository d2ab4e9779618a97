/*
 * Lays out panels with draggable handles between them, from sizes held in a shared state.
 * Rendering puts the panel specs and the handler into that state, then sizes each panel from it. A
 * press on a handle stores a drag there, and the canvas laid over the group turns mouse moves into
 * new sizes and asks for a frame to show them. The same canvas measures the group, since its room
 * is known only after layout.
 */
#include "ui/kit/resizable.h"

#include "ui/element/canvas.h"
#include "ui/kit/theme.h"

namespace ui {

void ResizableState::resize_panel(size_t index, float size, Window& window, App& app) {
    if (!state_->sizes.resize(index, size)) return;
    window.refresh();
    // Called through a copy, so that a handler that leads to another being stored in the state is
    // not destroyed while it runs.
    if (auto on_resize = state_->on_resize) on_resize(*this, window, app);
}

Div ResizablePanelGroup::render(Window&, App& app) && {
    ResizableState::State& state = *state_.state_;
    std::vector<PanelSpec> specs;
    for (const auto& panel : panels_)
        specs.push_back(panel.spec_);
    // The loop below looks up kept() by panel index, so the specs have to go in first.
    state.sizes.set_panels(specs);
    state.on_resize = on_resize_;

    const bool horizontal = axis_ == Axis::horizontal;
    const Hsla line = theme(app).colors.border;
    Div group = div().id(std::move(id_)).size_full().overflow_hidden();
    if (horizontal) {
        std::move(group).flex_row();
    } else {
        std::move(group).flex_col();
    }
    const auto& kept = state.sizes.kept();
    for (size_t i = 0; i < panels_.size(); ++i) {
        // Handle i - 1 lies between panels i - 1 and i, so three panels get edges 0 and 1.
        if (i > 0) std::move(group).child(handle(i - 1, line));
        Div panel = div().overflow_hidden();
        if (kept[i]) {
            std::move(panel).flex_shrink(0);
            if (horizontal) {
                std::move(panel).w(px(*kept[i])).h(relative(1));
            } else {
                std::move(panel).h(px(*kept[i])).w(relative(1));
            }
        } else {
            // From a zero basis, so that content wider than the room never pushes the others.
            std::move(panel).flex_grow(1).flex_shrink(1).flex_basis(px(0));
            if (horizontal) {
                std::move(panel).min_w(px(0)).h(relative(1));
            } else {
                std::move(panel).min_h(px(0)).w(relative(1));
            }
        }
        if (panels_[i].child_) std::move(panel).child(std::move(*panels_[i].child_));
        std::move(group).child(std::move(panel));
    }
    return std::move(group).child(drag_tracker());
}

Div ResizablePanelGroup::handle(size_t edge, Hsla line) const {
    const bool horizontal = axis_ == Axis::horizontal;
    // Centres the grip on the line: -(7 - 1) / 2 is -3, so it reaches three pixels to either side
    // without taking room from the panels.
    const float overhang = -(kHandleGrip - kHandleLine) / 2;
    Div grip =
        div()
            .absolute(px(horizontal ? 0 : overhang), px(horizontal ? overhang : 0))
            .w(horizontal ? Length(px(kHandleGrip)) : Length(relative(1)))
            .h(horizontal ? Length(relative(1)) : Length(px(kHandleGrip)))
            .cursor(horizontal ? CursorStyle::ResizeLeftRight : CursorStyle::ResizeUpDown)
            .on_mouse_down(MouseButton::left, [state = state_, edge, axis = axis_](
                                                  const MouseDown& down, Window& window, App&) {
                // The sizes are a snapshot, since each move is worked out from the press and not
                // from the move before.
                state.state_->drag =
                    ResizableState::Drag{.edge = edge,
                                         .start_position = along(axis, down.position),
                                         .start_sizes = state.sizes()};
                window.prevent_default();
                window.stop_propagation();
            });
    Div handle = div().flex_shrink(0).bg(line).child(std::move(grip));
    return horizontal ? std::move(handle).w(px(kHandleLine)).h(relative(1))
                      : std::move(handle).h(px(kHandleLine)).w(relative(1));
}

AnyElement ResizablePanelGroup::drag_tracker() const {
    // Without the check for no panels the unsigned subtraction would wrap round to a huge count.
    const size_t handles = panels_.empty() ? 0 : panels_.size() - 1;
    auto measure = [state = state_, axis = axis_, handles](Bounds bounds, Window& window,
                                                           App& app) {
        // Only what the lines leave can be shared: three panels in 602 pixels have 600, and a
        // group thinner than its lines has 0.
        const float room =
            std::max(along(axis, bounds.size) - static_cast<float>(handles) * kHandleLine, 0.0f);
        PanelSizes& sizes = state.state_->sizes;
        if (room == sizes.available()) return std::any();
        const std::vector<float> before = sizes.sizes();
        sizes.set_available(room);
        // The owner hears of it after the frame, not in the middle of drawing it.
        if (sizes.sizes() != before && state.state_->on_resize) {
            // Holds the window by id, as it may have closed by then, and looks the handler up
            // again, so that the latest one stored runs.
            app.defer([state, id = window.id()](App& later) {
                (void)later.update_window(id, [&](Window& target, App& cx) {
                    if (auto on_resize = state.state_->on_resize) on_resize(state, target, cx);
                });
            });
        }
        return std::any();
    };
    // Listens to the whole window, so that the drag goes on while the mouse is off the handle.
    auto track = [state = state_, axis = axis_](Bounds, std::any&, Window& frame_window, App&) {
        frame_window.on_mouse_event(
            [state, axis](const InputEvent& event, DispatchPhase phase, Window& window, App& app) {
                auto& drag = state.state_->drag;
                if (phase != DispatchPhase::Capture || !drag) return;
                if (std::holds_alternative<MouseUp>(event)) {
                    drag.reset();
                    return;
                }
                const auto* move = std::get_if<MouseMove>(&event);
                if (!move) return;
                // With the left button no longer down, the release went unseen, perhaps outside
                // the window, and the drag must not go on.
                if (move->pressed_button != MouseButton::left) {
                    drag.reset();
                    return;
                }
                // From a press at 200, a move to 230 gives 30 and a later one to 210 gives 10,
                // both applied to the starting sizes.
                const float delta = along(axis, move->position) - drag->start_position;
                if (!state.state_->sizes.move_edge(drag->edge, delta, drag->start_sizes)) return;
                window.refresh();
                if (auto on_resize = state.state_->on_resize) on_resize(state, window, app);
            });
    };
    return canvas(std::move(measure), std::move(track)).absolute(px(0), px(0)).size_full();
}

}  // namespace ui
