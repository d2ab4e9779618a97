// Scrollbar: a layer over a scrolling element that shows where its ScrollHandle stands, along
// the right edge (vertical) or the bottom (horizontal). Dragging the thumb scrolls with it, and a
// press on the track brings the thumb's middle there and goes on as a drag. Nothing shows while
// the content fits. Put it after the scrolling element in a parent the two fill: the layer is
// positioned absolutely over its containing box. Built fresh each frame; main thread only.
#pragma once

#include <utility>

#include "ui/element/canvas.h"
#include "ui/element/scroll_handle.h"
#include "ui/kit/component.h"
#include "ui/kit/panel_group.h"

namespace ui {

class Scrollbar : public Component<Scrollbar> {
public:
    Scrollbar(ElementId id, ScrollHandle handle) : id_(std::move(id)), handle_(std::move(handle)) {}

    Scrollbar&& axis(Axis axis) && {
        axis_ = axis;
        return self();
    }

    Canvas render(Window& window, App& app) &&;

    static constexpr float kThickness = 8;
    static constexpr float kLeastThumb = 24;

private:
    ElementId id_;
    ScrollHandle handle_;
    Axis axis_ = Axis::vertical;
};

}  // namespace ui
