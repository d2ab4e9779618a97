// measured_list: a scrolling column of rows of differing heights (paragraphs, say) that builds
// only the rows in view. Each row is measured as it comes into view, laid out alone at the
// list's inner width, and the mean of the rows measured so far stands for each row not yet
// seen, so a long list costs what a screenful costs. Measurements are kept under the list's id
// and forgotten when its width changes. When rows come and go, those of rows whose key (see
// `row_keys`) is still there are kept; without keys, the splices its owner tells the handle it
// tracks (`ListScrollHandle::splice`) move them with their rows, and a change of the number of
// rows that no splices account for forgets them all. When a frame's measurements change how
// tall the rows are in all, the list asks for another frame, in which its box and scrolling
// take the new height. Otherwise as uniform_list: `render(first, end, Window&, App&)` answers
// the rows asked for, the wheel scrolls it, its position lives in the handle it tracks or under
// its id, and its style lays it out without painting. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ui/element/element.h"
#include "ui/element/list_rows.h"
#include "ui/element/list_scroll_handle.h"
#include "ui/element/styled.h"

namespace ui {

class MeasuredList : public Styled<MeasuredList> {
public:
    struct Measurements;
    struct RequestLayoutState {
        LayoutId outer;
        LayoutId rows;
        std::shared_ptr<Measurements> measurements;
    };
    using PrepaintState = detail::ListFrame;

    MeasuredList(ElementId id, size_t count, RenderRows render);

    Style& style() { return style_; }
    std::optional<ElementId> id() const { return id_; }

    MeasuredList&& track_scroll(ListScrollHandle handle) && {
        handle_ = std::move(handle);
        return std::move(*this);
    }
    // What names the row at an index for as long as the row lives (a paragraph's id), so that
    // rows inserted or removed leave the others' measurements in place. Asked for every row when
    // the number of rows changes.
    MeasuredList&& row_keys(std::function<uint64_t(size_t index)> key) && {
        row_key_ = std::move(key);
        return std::move(*this);
    }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& layout, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& layout, PrepaintState& state, Window& window,
               App& app);

private:
    ElementId id_;
    size_t count_;
    RenderRows render_;
    std::function<uint64_t(size_t)> row_key_;
    Style style_;
    std::optional<ListScrollHandle> handle_;
};

MeasuredList measured_list(ElementId id, size_t count, RenderRows render);

}  // namespace ui
