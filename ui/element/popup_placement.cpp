#include "ui/element/popup_placement.h"

#include <algorithm>

namespace ui::detail {
namespace {

// One axis of popup_origin: the popup starts at `start` when it fits before `room`, else ends at
// `end` when it fits after 0, else ends at `room` (or starts at 0 if longer than the room).
float place_along(float length, float start, float end, float room) {
    if (start + length <= room) return start;
    if (end - length >= 0) return end - length;
    return std::max(0.0f, room - length);
}

}  // namespace

Point popup_origin(Size popup, Bounds anchor, Size viewport) {
    return {place_along(popup.width, anchor.left(), anchor.right(), viewport.width),
            place_along(popup.height, anchor.bottom(), anchor.top(), viewport.height)};
}

std::pair<LayoutId, PlacedPopup::RequestLayoutState> PlacedPopup::request_layout(Window& window,
                                                                                 App& app) {
    const LayoutId layout = content_->request_layout(window, app);
    return {layout, std::move(content_)};
}

PlacedPopup::PrepaintState PlacedPopup::prepaint(Bounds bounds, RequestLayoutState& content,
                                                 Window& window, App& app) {
    const Point shift = popup_origin(bounds.size, anchor_, window.viewport_size()) - bounds.origin;
    window.with_element_offset(shift, [&] { content->prepaint(window, app); });
    return shift;
}

void PlacedPopup::paint(Bounds, RequestLayoutState& content, PrepaintState& shift, Window& window,
                        App& app) {
    window.with_element_offset(shift, [&] { content->paint(window, app); });
}

}  // namespace ui::detail
