/*
 * Moves and bounds the shared scroll offset: new offsets go through `set_offset`, which holds each
 * axis between minus the max offset and 0.
 */
#include "ui/element/scroll_handle.h"

#include <algorithm>

namespace ui {

void ScrollHandle::set_offset(Point offset) {
    state_->offset = {std::clamp(offset.x, -state_->max_offset.width, 0.0f),
                      std::clamp(offset.y, -state_->max_offset.height, 0.0f)};
}

void ScrollHandle::set_viewport(Bounds bounds, Size max_offset) {
    state_->bounds = bounds;
    // Content shorter than its viewport gives a negative reach; raising it to 0 keeps the clamp's
    // lower bound from passing its upper one.
    state_->max_offset = {std::max(0.0f, max_offset.width), std::max(0.0f, max_offset.height)};
    // Clamps the kept offset again: at -300, a reach that shrinks to 200 pulls it to -200.
    set_offset(state_->offset);
}

void ScrollHandle::scroll_to_reveal(Bounds area) {
    const Bounds& view = state_->bounds;
    Point offset = state_->offset;
    // An oversized area lines up by its top even when that lies below the view's top, since it
    // cannot fit whole.
    if (area.top() < view.top() || area.size.height > view.size.height) {
        offset.y += view.top() - area.top();
    } else if (area.bottom() > view.bottom()) {
        offset.y -= area.bottom() - view.bottom();
    }
    if (area.left() < view.left() || area.size.width > view.size.width) {
        offset.x += view.left() - area.left();
    } else if (area.right() > view.right()) {
        offset.x -= area.right() - view.right();
    }
    set_offset(offset);
}

}  // namespace ui
