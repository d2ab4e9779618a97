// Scrollbar: a vertical bar beside a scrolling element that shows which part of its content is in
// sight, through the element's ScrollHandle as of the last frame. Dragging the thumb scrolls the
// content; a press on the track beside the thumb pages towards the press. Lay it over the right
// edge of the scrolling element's parent; it draws nothing while there is nothing to scroll. Its
// drag is kept under its id across frames. Main thread only.
#pragma once

#include "ui/element/div.h"
#include "ui/element/scroll_handle.h"
#include "ui/kit/component.h"

namespace ui {

class Scrollbar : public Component<Scrollbar> {
public:
    static constexpr float kWidth = 8;
    static constexpr float kMinThumb = 20;

    Scrollbar(ElementId id, ScrollHandle handle) : id_(std::move(id)), handle_(std::move(handle)) {}

    Div render(Window& window, App& app) &&;

    // The thumb's top and height within a track `track` pixels long, for `handle`.
    struct Thumb {
        float top = 0;
        float height = 0;
    };
    static Thumb thumb(const ScrollHandle& handle, float track);

private:
    ElementId id_;
    ScrollHandle handle_;
};

}  // namespace ui
