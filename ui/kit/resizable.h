// The resizable panel group: panels side by side (horizontal) or stacked (vertical) with a handle
// between each two that the user drags to share the room between them. A panel with an initial
// size keeps it as the window changes until dragged; the panels without one share what is left.
// Each size stays within its panel's range. The group is built each frame; its ResizableState
// outlives the frames and remembers the sizes. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/element/div.h"
#include "ui/kit/axis.h"
#include "ui/kit/component.h"
#include "ui/kit/panel_sizes.h"

namespace ui {

class ResizableState;
// Runs after the sizes changed: by a drag, by `ResizableState::resize_panel`, or after a frame
// in which the group's room changed.
using ResizeHandler = std::function<void(const ResizableState&, Window&, App&)>;

// The panel sizes of one group. Copies share the sizes, so the owner keeps one and hands a copy
// to the group each frame.
class ResizableState {
public:
    ResizableState() : state_(std::make_shared<State>()) {}

    // Each panel's size along the axis in pixels, first panel first, as of the last frame.
    std::vector<float> sizes() const { return state_->sizes.sizes(); }
    // Gives panel `index` the size `size` (within its range and what its neighbour can give),
    // runs the group's resize handler when a size changed and asks for a frame. Requires a
    // frame drawn with the group, in `window`.
    void resize_panel(size_t index, float size, Window& window, App& app);

    bool operator==(const ResizableState& other) const { return state_ == other.state_; }

private:
    friend class ResizablePanelGroup;
    struct Drag {
        size_t edge = 0;
        float start_position = 0;
        std::vector<float> start_sizes;
    };
    struct State {
        PanelSizes sizes;
        std::optional<Drag> drag;
        ResizeHandler on_resize;
    };
    std::shared_ptr<State> state_;
};

class ResizablePanel {
public:
    // Kept until dragged; without one the panel shares the room the others leave.
    ResizablePanel&& initial_size(float pixels) && {
        spec_.initial_size = pixels;
        return std::move(*this);
    }
    ResizablePanel&& size_range(float min, float max) && {
        spec_.range = {min, max};
        return std::move(*this);
    }
    ResizablePanel&& child(AnyElement child) && {
        child_ = std::move(child);
        return std::move(*this);
    }

private:
    friend class ResizablePanelGroup;
    PanelSpec spec_;
    std::optional<AnyElement> child_;
};

inline ResizablePanel resizable_panel() {
    return {};
}

class ResizablePanelGroup : public Component<ResizablePanelGroup> {
public:
    ResizablePanelGroup(ElementId id, Axis axis, ResizableState state)
        : id_(std::move(id)), axis_(axis), state_(std::move(state)) {}

    ResizablePanelGroup&& child(ResizablePanel panel) && {
        panels_.push_back(std::move(panel));
        return self();
    }
    ResizablePanelGroup&& on_resize(ResizeHandler handler) && {
        on_resize_ = std::move(handler);
        return self();
    }

    Div render(Window& window, App& app) &&;

    // The thickness of the line drawn between two panels, and of the area that takes the drag.
    static constexpr float kHandleLine = 1;
    static constexpr float kHandleGrip = 7;

private:
    Div handle(size_t edge, Hsla line) const;
    AnyElement drag_tracker() const;

    ElementId id_;
    Axis axis_;
    ResizableState state_;
    std::vector<ResizablePanel> panels_;
    ResizeHandler on_resize_;
};

}  // namespace ui
