// Resizable panels: a row (or column) of panels with a handle between each two. One panel
// stretches: it takes the room the others leave, so that they hold their size when the group's
// room changes. Dragging a handle moves the boundary, growing one neighbour and shrinking the
// other, each within its minimum and maximum.
//
// PanelGroupState keeps the axis, the panels' bounds and their sizes; it emits PanelsResized
// whenever the sizes change (a drag, `set_size`, `set_bounds` or the group's room), and notifies as
// well when the group's length changes. ResizablePanelGroup draws it each frame with one child per
// panel and tells the state its room. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/kit/axis.h"
#include "ui/kit/component.h"

namespace ui {

struct PanelsResized {};

class PanelGroupState : public EventEmitter<PanelsResized> {
public:
    struct Panel {
        // Pixels along the axis, held until a drag or `set_size` changes it. The first panel
        // without a size stretches (the last one when every panel has a size); another one
        // without a size starts at its minimum.
        std::optional<float> size;
        float min = 40;
        std::optional<float> max;
    };

    explicit PanelGroupState(Axis axis) : axis_(axis), drawn_bounds_(std::make_shared<Bounds>()) {}

    Axis axis() const { return axis_; }
    const std::vector<Panel>& panels() const { return panels_; }
    // Each panel's size, in panel order; the stretching panel's is what the room left it when
    // the group was last drawn (its minimum before that).
    const std::vector<float>& sizes() const { return sizes_; }
    // The index of the panel that stretches; requires a panel.
    size_t stretching_panel() const;
    // The group's length along its axis when it was last drawn.
    float length() const { return length_; }

    void add_panel(Panel panel);
    // Gives panel `index` `size`, within its bounds. The stretching panel gets it by moving its
    // boundary with a neighbour, the next one (the one before when it is last), as a drag would.
    // A size that is not a finite number changes nothing.
    void set_size(size_t index, float size, Context<PanelGroupState>& cx);

    // Gives panel `index` new bounds, such as a maximum that follows the window's width. Its size
    // comes back inside them and the stretching panel takes up the difference, heard as any other
    // change of sizes. A maximum below the minimum is raised to it; bounds that are no numbers, or
    // an infinite minimum, change nothing.
    void set_bounds(size_t index, float min, std::optional<float> max,
                    Context<PanelGroupState>& cx);

    // A drag of the handle after panel `index`, from `at` along the axis.
    void begin_drag(size_t index, float at);
    // Moves the dragged boundary to `at`; both neighbours keep within their bounds.
    void drag_to(float at, Context<PanelGroupState>& cx);
    void end_drag() { drag_.reset(); }
    bool is_dragging() const { return drag_.has_value(); }

    // The element tells the group its length along the axis at each frame; the stretching panel
    // takes what the others leave of it.
    void fit(float length, Context<PanelGroupState>& cx);
    // Where the group was drawn last, which the element records.
    const std::shared_ptr<Bounds>& drawn_bounds() const { return drawn_bounds_; }

private:
    struct Drag {
        size_t index = 0;
        float start = 0;
        std::vector<float> sizes;
    };

    // Sizes after the boundary between panels `index` and `index + 1` moves by `delta` from
    // where `from` has it; the pair keeps its total.
    std::vector<float> moved_boundary(const std::vector<float>& from, size_t index,
                                      float delta) const;
    // The stretching panel's size for the room of `length_` and the others' `sizes`.
    float stretched_size(const std::vector<float>& sizes) const;
    void apply(std::vector<float> sizes, Context<PanelGroupState>& cx);

    Axis axis_;
    std::vector<Panel> panels_;
    std::vector<float> sizes_;
    float length_ = 0;
    std::optional<Drag> drag_;
    std::shared_ptr<Bounds> drawn_bounds_;
};

class ResizablePanelGroup : public Component<ResizablePanelGroup> {
public:
    static constexpr float kHandleThickness = 4;

    explicit ResizablePanelGroup(Entity<PanelGroupState> state) : state_(std::move(state)) {}

    ResizablePanelGroup&& child(AnyElement panel) && {
        children_.push_back(std::move(panel));
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    Entity<PanelGroupState> state_;
    std::vector<AnyElement> children_;
};

}  // namespace ui
