#include "ui/element/list_scroll_handle.h"

#include <algorithm>
#include <utility>

namespace ui {

void ListScrollHandle::reveal_pending_row(size_t count, const std::function<float(size_t)>& row_top,
                                          const std::function<float(size_t)>& row_height) {
    const auto request = std::exchange(state_->pending, std::nullopt);
    if (!request || count == 0) return;
    ScrollHandle& scroll = state_->scroll;
    const size_t index = std::min(request->index, count - 1);
    const float top = row_top(index);
    const float height = row_height(index);
    const Bounds view = scroll.bounds();
    const Point offset = scroll.offset();
    switch (request->strategy) {
        case ScrollStrategy::Top:
            scroll.set_offset({offset.x, view.top() - top});
            break;
        case ScrollStrategy::Center:
            scroll.set_offset({offset.x, view.top() + view.size.height / 2 - (top + height / 2)});
            break;
        case ScrollStrategy::Nearest:
            scroll.scroll_to_reveal({{view.left(), top + offset.y}, {view.size.width, height}});
            break;
    }
}

}  // namespace ui
