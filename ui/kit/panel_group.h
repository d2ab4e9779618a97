// Resizable panels: a row (or column) of panels with a handle between each two; dragging a handle
// moves the boundary, growing one neighbour and shrinking the other, each within its minimum and
// maximum. PanelGroupState keeps the axis and the sizes and emits PanelsResized after a drag
// changes them; ResizablePanelGroup draws it each frame with one child per panel (the last panel
// takes what room is left). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

enum class Axis { horizontal, vertical };

struct PanelsResized {};

class PanelGroupState : public EventEmitter<PanelsResized> {
public:
    struct Panel {
        float size = 200;
        float min = 40;
        std::optional<float> max;
    };

    explicit PanelGroupState(Axis axis) : axis_(axis), drawn_bounds_(std::make_shared<Bounds>()) {}

    Axis axis() const { return axis_; }
    const std::vector<Panel>& panels() const { return panels_; }
    std::vector<float> sizes() const;

    void add_panel(Panel panel) { panels_.push_back(panel); }
    // Sets panel `index`'s size, within its bounds.
    void set_size(size_t index, float size, Context<PanelGroupState>& cx);

    // A drag of the handle after panel `index`, from `at` along the axis.
    void begin_drag(size_t index, float at);
    // Moves the dragged boundary to `at`; the panels keep within their bounds and `length`, the
    // group's length along the axis.
    void drag_to(float at, float length, Context<PanelGroupState>& cx);
    void end_drag() { drag_.reset(); }
    bool is_dragging() const { return drag_.has_value(); }
    // Where the group was drawn last, which the element records.
    const std::shared_ptr<Bounds>& drawn_bounds() const { return drawn_bounds_; }

private:
    struct Drag {
        size_t index = 0;
        float start = 0;
        std::vector<Panel> panels;
    };

    Axis axis_;
    std::vector<Panel> panels_;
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
