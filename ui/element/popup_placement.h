// Where a popup opens beside what it belongs to so that it stays inside the window, and the
// element that puts it there once its size is known. Main thread only.
#pragma once

#include <optional>

#include "ui/element/element.h"

namespace ui::detail {

// The top left of a popup of `popup` size beside `anchor` (a point is an empty box) in a
// window of `viewport` size: below the anchor and from its left edge, unless that crosses the
// window's bottom or right edge; then above it, or ending at its right edge; and where neither
// side has room, moved inwards until the popup's far edge meets the window's, never past its
// top left.
Point popup_origin(Size popup, Bounds anchor, Size viewport);

// Draws `content` at popup_origin of its laid-out size beside `anchor`; for Window::defer_draw
// at the window's top left.
class PlacedPopup {
public:
    using RequestLayoutState = std::optional<AnyElement>;
    // How far the content was moved from where the layout put it.
    using PrepaintState = Point;

    PlacedPopup(AnyElement content, Bounds anchor)
        : content_(std::move(content)), anchor_(anchor) {}

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& content, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& content, PrepaintState& shift, Window& window,
               App& app);

private:
    std::optional<AnyElement> content_;
    Bounds anchor_;
};

}  // namespace ui::detail
