// Scrollbar: a bar along one edge of a scrolling element that shows which part of its content is
// in sight along one axis, through the element's ScrollHandle as of the last frame. Dragging the
// thumb scrolls the content; a press on the track beside the thumb pages towards the press. A
// vertical bar lies over the right edge of the scrolling element's parent, a horizontal one over
// its bottom edge; the bar draws nothing and takes no press while the content fits. Its drag is
// kept under its id across frames. Main thread only.
#pragma once

#include "ui/element/div.h"
#include "ui/element/scroll_handle.h"
#include "ui/kit/axis.h"
#include "ui/kit/component.h"

namespace ui {

class Scrollbar : public Component<Scrollbar> {
public:
    // Across the bar.
    static constexpr float kThickness = 8;
    static constexpr float kMinThumb = 20;

    Scrollbar(ElementId id, ScrollHandle handle, Axis axis = Axis::vertical)
        : id_(std::move(id)), handle_(std::move(handle)), axis_(axis) {}

    Div render(Window& window, App& app) &&;

    // Where the thumb starts and how long it is, along a track `track` pixels long, for `handle`
    // along `axis`; no length when there is nothing to scroll.
    struct Thumb {
        float start = 0;
        float length = 0;
    };
    static Thumb thumb(const ScrollHandle& handle, float track, Axis axis = Axis::vertical);

private:
    ElementId id_;
    ScrollHandle handle_;
    Axis axis_;
};

}  // namespace ui
