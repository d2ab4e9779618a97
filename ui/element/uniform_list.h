// uniform_list: a scrolling column of rows of one height that builds only the rows in view, so
// that a frame of a long list costs what a screenful costs. Each frame it asks
// `render(first, end, Window&, App&)` for the rows [first, end) that show, one element each, lays
// each out on its own at the list's inner width and the row height, and draws them clipped to its
// bounds; rows take the mouse as any element does. Its box is as tall as all its rows (within
// what its style allows, plus its padding). The row height is given, or measured each frame from
// the first row at its natural width. The wheel scrolls it; its position lives in the handle it
// tracks, or else under its id. Its style lays it out; it paints no background of its own. Main
// thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/element/element.h"
#include "ui/element/list_rows.h"
#include "ui/element/list_scroll_handle.h"
#include "ui/element/styled.h"

namespace ui {

class UniformList : public Styled<UniformList> {
public:
    struct RequestLayoutState {
        LayoutId outer;
        LayoutId rows;
        float row_height = 0;
    };
    using PrepaintState = detail::ListFrame;

    UniformList(ElementId id, size_t count, RenderRows render);

    Style& style() { return style_; }
    std::optional<ElementId> id() const { return id_; }

    UniformList&& row_height(float height) && {
        row_height_ = height;
        return std::move(*this);
    }
    UniformList&& track_scroll(ListScrollHandle handle) && {
        handle_ = std::move(handle);
        return std::move(*this);
    }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& layout, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& layout, PrepaintState& state, Window& window,
               App& app);

private:
    // The first row's natural size.
    Size measure_first_row(Window& window, App& app);

    ElementId id_;
    size_t count_;
    RenderRows render_;
    Style style_;
    std::optional<float> row_height_;
    std::optional<ListScrollHandle> handle_;
};

UniformList uniform_list(ElementId id, size_t count, RenderRows render);

}  // namespace ui
