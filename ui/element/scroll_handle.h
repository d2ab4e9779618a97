// A scroll handle: the scroll position of one scrolling element, shared between the element,
// which draws its content at the offset and records its viewport each frame, and whoever scrolls
// it from outside. Copies share one position. Main thread only.
//
// The offset is how far the content is moved: 0 at the top and left, negative once scrolled down
// or right, never past the max offset.
#pragma once

#include <memory>

#include "ui/core/geometry.h"

namespace ui {

class ScrollHandle {
public:
    ScrollHandle() : state_(std::make_shared<State>()) {}

    Point offset() const { return state_->offset; }
    // Clamped to what the last frame could scroll over.
    void set_offset(Point offset);
    // How far the content reaches past the viewport, as of the last frame.
    Size max_offset() const { return state_->max_offset; }
    // The scrolling element's bounds in window coordinates, as of the last frame; empty before.
    Bounds bounds() const { return state_->bounds; }
    // Scrolls the least that brings `area` (window coordinates, as last drawn) into the
    // viewport; an area taller than the viewport shows its top.
    void scroll_to_reveal(Bounds area);

    // For the scrolling element, each frame.
    void set_viewport(Bounds bounds, Size max_offset);

    bool operator==(const ScrollHandle& other) const { return state_ == other.state_; }

private:
    struct State {
        Point offset;
        Size max_offset;
        Bounds bounds;
    };
    std::shared_ptr<State> state_;
};

}  // namespace ui
