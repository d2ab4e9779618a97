/*
 * Keeps the sizes of a row or column of panels and draws them with a handle between neighbours.
 * Once the panels are added, a drag, a set size, new bounds or a new length each builds a full
 * list of sizes and hands it to `apply`, which stores it and reports it only if it differs.
 * Drawing feeds back into the state: a canvas over the group measures its length for `fit`, and
 * follows the mouse while a drag that a handle began is under way.
 */
#include "ui/kit/panel_group.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/element/canvas.h"
#include "ui/kit/theme.h"

namespace ui {
namespace {

float bounded(float size, const PanelGroupState::Panel& panel) {
    // The maximum is applied last and so would win over a larger minimum; `set_bounds` raises the
    // maximum to the minimum, so there the two cannot conflict.
    size = std::max(size, panel.min);
    return panel.max ? std::min(size, *panel.max) : size;
}

float initial_size(const PanelGroupState::Panel& panel) {
    return bounded(panel.size.value_or(panel.min), panel);
}

float along(Axis axis, Point point) {
    return axis == Axis::horizontal ? point.x : point.y;
}

float along(Axis axis, Size size) {
    return axis == Axis::horizontal ? size.width : size.height;
}

}  // namespace

size_t PanelGroupState::stretching_panel() const {
    // Needs at least one panel: with none, `size() - 1` would wrap round to a huge index, so
    // callers check for an empty group first.
    auto unsized = std::ranges::find_if(panels_, [](const Panel& p) { return !p.size; });
    return unsized == panels_.end() ? panels_.size() - 1
                                    : static_cast<size_t>(unsized - panels_.begin());
}

void PanelGroupState::add_panel(Panel panel) {
    // Looked up before the new panel goes in, because adding one can hand the stretching on. With
    // panels of 200 and 300 the second stretches; adding a third of 100 makes that one stretch,
    // and the second returns to 300.
    const std::optional<size_t> stretched_before =
        panels_.empty() ? std::nullopt : std::optional(stretching_panel());
    panels_.push_back(panel);
    sizes_.push_back(initial_size(panel));
    // A sized panel that stretched while it was last goes back to its own size.
    if (stretched_before && *stretched_before != stretching_panel()) {
        sizes_[*stretched_before] = initial_size(panels_[*stretched_before]);
    }
    sizes_[stretching_panel()] = stretched_size(sizes_);
}

float PanelGroupState::stretched_size(const std::vector<float>& sizes) const {
    const size_t stretch = stretching_panel();
    // No length is known until the first `fit`, so the minimum stands in.
    if (length_ <= 0) return panels_[stretch].min;
    // The handles take room too. In a length of 800 with two other panels of 200 and 150, the
    // others take 350 plus two handles of 4, which leaves 442.
    const float others =
        std::accumulate(sizes.begin(), sizes.end(), 0.0f) - sizes[stretch] +
        static_cast<float>(panels_.size() - 1) * ResizablePanelGroup::kHandleThickness;
    // In a group too short for its panels this stops at the minimum, and the sizes then add up to
    // more than the length.
    return bounded(length_ - others, panels_[stretch]);
}

std::vector<float> PanelGroupState::moved_boundary(const std::vector<float>& from, size_t index,
                                                   float delta) const {
    // Callers make sure that `index + 1` is a panel.
    const Panel& before = panels_[index];
    const Panel& after = panels_[index + 1];
    const float pair = from[index] + from[index + 1];
    // Sizes 200 and 300 moved by 150 would give 350 and 150. If the second panel's minimum is 200,
    // the next step turns that into 300 and 200, still 500 together.
    float grown = bounded(from[index] + delta, before);
    // When the neighbour would leave its bounds, the boundary stops where it reaches them.
    grown = bounded(pair - bounded(pair - grown, after), before);
    std::vector<float> sizes = from;
    sizes[index] = grown;
    // Where the first panel's minimum alone exceeds the pair, the neighbour ends at zero and not
    // at a negative size.
    sizes[index + 1] = std::max(pair - grown, 0.0f);
    return sizes;
}

void PanelGroupState::apply(std::vector<float> sizes, Context<PanelGroupState>& cx) {
    // Equal sizes end here, so dragging on against a bound sends no further events.
    if (sizes == sizes_) return;
    sizes_ = std::move(sizes);
    cx.emit(PanelsResized{});
    cx.notify();
}

void PanelGroupState::set_size(size_t index, float size, Context<PanelGroupState>& cx) {
    // A size read back from a file may be anything; one that is no number would spoil layout.
    if (index >= panels_.size() || !std::isfinite(size)) return;
    // A panel that does not stretch simply takes its new size, and the stretching one gives or
    // takes the difference.
    if (index != stretching_panel()) {
        std::vector<float> sizes = sizes_;
        sizes[index] = bounded(size, panels_[index]);
        sizes[stretching_panel()] = stretched_size(sizes);
        apply(std::move(sizes), cx);
        return;
    }
    // A lone panel fills the group and has no neighbour to trade room with.
    if (panels_.size() < 2) return;
    // The last panel grows when the boundary before it moves back, hence the reversed sign: going
    // from 300 to 330 beside a panel of 200 moves that boundary by -30, giving 170 and 330.
    const float delta = size - sizes_[index];
    apply(index + 1 < panels_.size() ? moved_boundary(sizes_, index, delta)
                                     : moved_boundary(sizes_, index - 1, -delta),
          cx);
}

void PanelGroupState::set_bounds(size_t index, float min, std::optional<float> max,
                                 Context<PanelGroupState>& cx) {
    // An infinite maximum passes and acts as no maximum at all.
    if (index >= panels_.size() || !std::isfinite(min) || (max && std::isnan(*max))) return;
    Panel& panel = panels_[index];
    panel.min = min;
    panel.max = max ? std::optional(std::max(*max, min)) : std::nullopt;
    std::vector<float> sizes = sizes_;
    // For the stretching panel itself this value is replaced by the next line, which applies the
    // new bounds as well.
    sizes[index] = bounded(sizes[index], panel);
    sizes[stretching_panel()] = stretched_size(sizes);
    // The stretching panel's bounds are drawn by the element, which must show the new ones.
    cx.notify();
    apply(std::move(sizes), cx);
}

void PanelGroupState::begin_drag(size_t index, float at) {
    if (index + 1 >= panels_.size()) return;
    // The sizes are copied so that each move is worked out from where the drag began. A pointer
    // that overshoots a bound and comes back then meets the boundary at the same offset, with no
    // error adding up.
    drag_ = Drag{.index = index, .start = at, .sizes = sizes_};
}

void PanelGroupState::drag_to(float at, Context<PanelGroupState>& cx) {
    if (!drag_) return;
    apply(moved_boundary(drag_->sizes, drag_->index, at - drag_->start), cx);
}

void PanelGroupState::fit(float length, Context<PanelGroupState>& cx) {
    // `fit` runs at every frame, so without this check each frame would notify again. An empty
    // group has no stretching panel to size.
    if (length == length_ || panels_.empty()) return;
    length_ = length;
    std::vector<float> sizes = sizes_;
    sizes[stretching_panel()] = stretched_size(sizes);
    // The owner hears of a new length even when no size changed, to hand out room of its own.
    cx.notify();
    apply(std::move(sizes), cx);
}

Div ResizablePanelGroup::render(Window& window, App& app) && {
    window.observe_view(state_);
    const ThemeColors& colors = theme(app).colors;
    const PanelGroupState& state = state_.read(app);
    const Axis axis = state.axis();
    const bool horizontal = axis == Axis::horizontal;
    // Positioned relative so that the absolute canvas added last is measured against this group.
    Div group = div().size_full().flex_row().with_style(
        [](Style& style) { style.position = Position::Relative; });
    if (!horizontal) std::move(group).flex_col();

    // A child without a panel, or a panel without a child, is left out.
    const size_t count = std::min(children_.size(), state.panels().size());
    const size_t stretching = state.panels().empty() ? 0 : state.stretching_panel();
    for (size_t index = 0; index < count; ++index) {
        const PanelGroupState::Panel& panel = state.panels()[index];
        Div box = div().overflow_hidden().flex_col().child(std::move(children_[index]));
        if (index == stretching) {
            // Laid out by the room itself, so that a new window size shows in the same frame.
            std::move(box).flex_grow().flex_basis(Pixels{0});
            if (horizontal) {
                std::move(box).min_w(Pixels{panel.min});
                if (panel.max) std::move(box).max_w(Pixels{*panel.max});
            } else {
                std::move(box).min_h(Pixels{panel.min});
                if (panel.max) std::move(box).max_h(Pixels{*panel.max});
            }
        } else {
            // Without shrinking, the panel holds its stored size even when the group is too short
            // for all of them.
            std::move(box).flex_shrink(0).flex_basis(Pixels{state.sizes()[index]});
        }
        std::move(group).child(std::move(box));
        if (index + 1 == count) break;
        Div handle =
            div()
                .id(ElementId(static_cast<uint64_t>(index)))
                .flex_shrink(0)
                .bg(colors.border)
                .hover([accent = colors.accent](Style& style) { style.background = accent; })
                .cursor(horizontal ? CursorStyle::ResizeLeftRight : CursorStyle::ResizeUpDown)
                .on_mouse_down(MouseButton::left, [state = state_, index, axis](
                                                      const MouseDown& down, Window& w, App& a) {
                    // The press belongs to the handle alone and is not passed on.
                    w.stop_propagation();
                    state.update(a, [&](PanelGroupState& s, Context<PanelGroupState>&) {
                        s.begin_drag(index, along(axis, down.position));
                    });
                    // `begin_drag` notifies nobody, and the window's mouse listener is added only
                    // when a frame is painted with a drag under way, so a new frame is asked for
                    // here.
                    w.refresh();
                });
        if (horizontal) {
            std::move(handle).w(Pixels{kHandleThickness}).h(Fraction{1});
        } else {
            std::move(handle).h(Pixels{kHandleThickness}).w(Fraction{1});
        }
        std::move(group).child(std::move(handle));
    }
    // Records the group's box and tells the state its room, and while a handle is dragged lets
    // every mouse move of the window move it, not only those over the handle.
    auto record = [state = state_, axis](Bounds drawn, Window&, App& cx) {
        state.update(cx, [&](PanelGroupState& s, Context<PanelGroupState>& group_cx) {
            *s.drawn_bounds() = drawn;
            s.fit(along(axis, drawn.size), group_cx);
        });
        return std::any();
    };
    auto follow = [state = state_, axis](Bounds, std::any&, Window& frame, App& cx) {
        if (!state.read(cx).is_dragging()) return;
        frame.on_mouse_event(
            [state, axis](const InputEvent& event, DispatchPhase phase, Window& w, App& a) {
                // Acting in the capture phase, and stopping the event at the end, keeps the panels
                // under the pointer from reacting during a drag.
                if (phase != DispatchPhase::Capture) return;
                const auto* move = std::get_if<MouseMove>(&event);
                // A move without the left button held also ends the drag, since the release itself
                // may have happened where the window did not hear of it.
                const bool released = std::holds_alternative<MouseUp>(event) ||
                                      (move && move->pressed_button != MouseButton::left);
                state.update(a, [&](PanelGroupState& s, Context<PanelGroupState>& cx2) {
                    if (released) {
                        s.end_drag();
                        // `end_drag` does not notify by itself; the frame this brings adds no
                        // listener.
                        cx2.notify();
                        return;
                    }
                    if (move) s.drag_to(along(axis, move->position), cx2);
                });
                w.stop_propagation();
            });
    };
    // Being absolute, the canvas covers the whole group without taking room from the panels.
    return std::move(group).child(
        canvas(record, follow).absolute(Pixels{0}, Pixels{0}).size_full());
}

}  // namespace ui
