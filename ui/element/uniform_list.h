// uniform_list: a scrolling column of rows of one height that builds only the rows in view, so
// that a frame of a long list costs what a screenful costs. Each frame it asks
// `render(first, end, Window&, App&)` for the rows [first, end) that show, one element each, lays
// each out on its own at the list's inner width and the row height, and draws them clipped to its
// bounds; rows take the mouse as any element does. Its box is as tall as all its rows (within
// what its style allows, plus its padding). The row height is given, or measured each frame from
// the first row at its natural width. The wheel scrolls it; its position lives in the handle it
// tracks, or else under its id. Its style lays it out; it paints no background of its own.
// Given row keys, it keeps what it drew: a row whose key and width are those of the last frame is
// drawn from that frame's element at that frame's layout, neither built nor laid out again; if it
// also stands where it stood, and its paint read no hover that changed since, it leaves what it
// left then (hitboxes, primitives, listeners) without being prepainted or painted at all. Main
// thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/element/element.h"
#include "ui/element/list_rows.h"
#include "ui/element/list_scroll_handle.h"
#include "ui/element/styled.h"

namespace ui {

// What decides how row `index` looks: two frames that give a row the same key draw the same
// element for it. None for a row to build anew each frame. A kept row is drawn again, so it may
// hold only elements that can draw more than once (divs, texts, icons; not components).
using RowKeys = std::function<std::optional<std::string>(size_t index, Window&, App&)>;

namespace detail {
struct KeptRows;
}  // namespace detail

class UniformList : public Styled<UniformList> {
public:
    struct RequestLayoutState {
        LayoutId outer;
        LayoutId rows;
        float row_height = 0;
    };
    struct PrepaintState : detail::ListFrame {
        // The rows to keep for the next frame, each with its key (none: not kept) and layout.
        std::shared_ptr<detail::KeptRows> kept;
        std::vector<std::optional<std::string>> keys;
        std::vector<LaidOutTree> layouts;
        // What each row left drawing (none: not kept), where, and whether it was replayed.
        struct Drawn {
            std::shared_ptr<DrawRecord> record;
            Point at;
            bool replayed = false;
        };
        std::vector<Drawn> drawn;
        float width = 0;
    };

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
    // Keeps the rows `keys` gives a key, from frame to frame; the list needs an id of its own.
    UniformList&& keep_rows(RowKeys keys) && {
        keys_ = std::move(keys);
        return std::move(*this);
    }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& layout, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& layout, PrepaintState& state, Window& window,
               App& app);

private:
    // The first row's natural size.
    Size measure_first_row(Window& window, App& app);
    // Prepaint phase: builds or takes from `state.kept` the row `index`, lays it out and
    // prepaints it at `at` (or replays its prepaint), and notes how to keep it; none when
    // `render` gives no row.
    std::optional<AnyElement> draw_row(size_t index, float width, float height, Point at,
                                       PrepaintState& state, Window& window, App& app);

    ElementId id_;
    size_t count_;
    RenderRows render_;
    Style style_;
    std::optional<float> row_height_;
    std::optional<ListScrollHandle> handle_;
    RowKeys keys_;
};

UniformList uniform_list(ElementId id, size_t count, RenderRows render);

}  // namespace ui
