/*
 * Turns a pending request to reveal a row into a vertical scroll offset, measuring the row through
 * the callbacks given.
 */
#include "ui/element/list_scroll_handle.h"

#include <algorithm>
#include <utility>

namespace ui {

void ListScrollHandle::reveal_pending_row(Bounds view, size_t count,
                                          const std::function<float(size_t)>& row_top,
                                          const std::function<float(size_t)>& row_height) {
    // Taken before the checks, so a request is served at most once, and one met by an empty list
    // is dropped.
    const auto request = std::exchange(state_->pending, std::nullopt);
    if (!request || count == 0) return;
    ScrollHandle& scroll = state_->scroll;
    // An index past the end reveals the last row.
    const size_t index = std::min(request->index, count - 1);
    const float top = row_top(index);
    const float height = row_height(index);
    const Point offset = scroll.offset();
    float y = offset.y;
    switch (request->strategy) {
        case ScrollStrategy::Top:
            y = view.top() - top;
            break;
        case ScrollStrategy::Center:
            y = view.top() + view.size.height / 2 - (top + height / 2);
            break;
        // A row already in full view keeps the offset. With a view from 100 to 300, a row at 400
        // that is 50 tall gets y = 300 - 450 = -150.
        case ScrollStrategy::Nearest:
            // A row taller than the view shows its top.
            if (top + offset.y < view.top() || height > view.size.height) {
                y = view.top() - top;
            } else if (top + offset.y + height > view.bottom()) {
                y = view.bottom() - (top + height);
            }
            break;
    }
    scroll.set_offset({offset.x, y});
}

}  // namespace ui
