#include "ui/kit/panel_group.h"

#include <algorithm>
#include <numeric>

#include "ui/element/canvas.h"
#include "ui/kit/theme.h"

namespace ui {
namespace {

float bounded(float size, const PanelGroupState::Panel& panel) {
    size = std::max(size, panel.min);
    return panel.max ? std::min(size, *panel.max) : size;
}

float along(Axis axis, Point point) {
    return axis == Axis::horizontal ? point.x : point.y;
}

}  // namespace

std::vector<float> PanelGroupState::sizes() const {
    std::vector<float> sizes;
    for (const Panel& panel : panels_)
        sizes.push_back(panel.size);
    return sizes;
}

void PanelGroupState::set_size(size_t index, float size, Context<PanelGroupState>& cx) {
    if (index >= panels_.size()) return;
    panels_[index].size = bounded(size, panels_[index]);
    cx.emit(PanelsResized{});
    cx.notify();
}

void PanelGroupState::begin_drag(size_t index, float at) {
    if (index + 1 >= panels_.size()) return;
    drag_ = Drag{.index = index, .start = at, .panels = panels_};
}

void PanelGroupState::drag_to(float at, float length, Context<PanelGroupState>& cx) {
    if (!drag_) return;
    const size_t i = drag_->index;
    const Panel& before = drag_->panels[i];
    const Panel& after = drag_->panels[i + 1];
    const bool after_is_last = i + 2 == drag_->panels.size();
    // The last panel has whatever the others leave of the group's length.
    const float after_size =
        after_is_last
            ? length -
                  std::accumulate(drag_->panels.begin(), drag_->panels.end() - 1, 0.0f,
                                  [](float sum, const Panel& p) { return sum + p.size; }) -
                  static_cast<float>(drag_->panels.size() - 1) *
                      ResizablePanelGroup::kHandleThickness
            : after.size;
    const float pair = before.size + std::max(after_size, 0.0f);
    float grown = bounded(before.size + (at - drag_->start), before);
    float shrunk = bounded(pair - grown, after);
    grown = std::clamp(pair - shrunk, 0.0f, pair);
    grown = bounded(grown, before);
    const std::vector<float> previous = sizes();
    panels_[i].size = grown;
    if (!after_is_last) panels_[i + 1].size = std::max(pair - grown, 0.0f);
    if (sizes() == previous) return;
    cx.emit(PanelsResized{});
    cx.notify();
}

Div ResizablePanelGroup::render(Window& window, App& app) && {
    window.observe_view(state_);
    const ThemeColors& colors = theme(app).colors;
    const PanelGroupState& state = state_.read(app);
    const Axis axis = state.axis();
    const bool horizontal = axis == Axis::horizontal;
    Div group = div().size_full().flex_row().with_style(
        [](Style& style) { style.position = Position::Relative; });
    if (!horizontal) std::move(group).flex_col();

    const size_t count = std::min(children_.size(), state.panels().size());
    for (size_t index = 0; index < count; ++index) {
        const PanelGroupState::Panel& panel = state.panels()[index];
        const bool last = index + 1 == count;
        Div box = div().overflow_hidden().flex_col().child(std::move(children_[index]));
        if (last) {
            std::move(box).flex_grow().flex_basis(Pixels{0});
        } else {
            std::move(box).flex_shrink(0).flex_basis(Pixels{panel.size});
        }
        if (horizontal) {
            std::move(box).min_w(Pixels{panel.min});
        } else {
            std::move(box).min_h(Pixels{panel.min});
        }
        std::move(group).child(std::move(box));
        if (last) break;
        Div handle =
            div()
                .id(ElementId(static_cast<uint64_t>(index)))
                .flex_shrink(0)
                .bg(colors.border)
                .hover([accent = colors.accent](Style& style) { style.background = accent; })
                .cursor(horizontal ? CursorStyle::ResizeLeftRight : CursorStyle::ResizeUpDown)
                .on_mouse_down(MouseButton::left, [state = state_, index, axis](
                                                      const MouseDown& down, Window& w, App& a) {
                    w.stop_propagation();
                    state.update(a, [&](PanelGroupState& s, Context<PanelGroupState>&) {
                        s.begin_drag(index, along(axis, down.position));
                    });
                    w.refresh();
                });
        if (horizontal) {
            std::move(handle).w(Pixels{kHandleThickness}).h(Fraction{1});
        } else {
            std::move(handle).h(Pixels{kHandleThickness}).w(Fraction{1});
        }
        std::move(group).child(std::move(handle));
    }
    // Records the group's box, and while a handle is dragged lets every mouse move of the window
    // move it, not only those over the handle.
    auto record = [bounds = state.drawn_bounds()](Bounds drawn, Window&, App&) {
        *bounds = drawn;
        return std::any();
    };
    auto follow = [state = state_, axis](Bounds, std::any&, Window& frame, App& cx) {
        if (!state.read(cx).is_dragging()) return;
        frame.on_mouse_event(
            [state, axis](const InputEvent& event, DispatchPhase phase, Window& w, App& a) {
                if (phase != DispatchPhase::Capture) return;
                const auto* move = std::get_if<MouseMove>(&event);
                const bool released = std::holds_alternative<MouseUp>(event) ||
                                      (move && move->pressed_button != MouseButton::left);
                state.update(a, [&](PanelGroupState& s, Context<PanelGroupState>& cx2) {
                    if (released) {
                        s.end_drag();
                        cx2.notify();
                        return;
                    }
                    if (!move) return;
                    const Bounds drawn = *s.drawn_bounds();
                    s.drag_to(along(axis, move->position),
                              axis == Axis::horizontal ? drawn.size.width : drawn.size.height, cx2);
                });
                w.stop_propagation();
            });
    };
    return std::move(group).child(
        canvas(record, follow).absolute(Pixels{0}, Pixels{0}).size_full());
}

}  // namespace ui
