// The scroll position of a list of rows, shared between the list element, which draws the rows in
// view, and whoever scrolls it from outside: to a row, or by pixels through its ScrollHandle
// (which a scrollbar can follow). Copies share one position. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/element/scroll_handle.h"

namespace ui {

// Where scrolling to a row puts it.
enum class ScrollStrategy : uint8_t {
    // At the top of the view.
    Top,
    // Its middle at the middle of the view.
    Center,
    // Scrolled the least that shows it whole; not at all when it shows already.
    Nearest,
};

struct RowRequest {
    size_t index = 0;
    ScrollStrategy strategy = ScrollStrategy::Nearest;
};

class ListScrollHandle {
public:
    ListScrollHandle() : state_(std::make_shared<State>()) {}

    // The pixel position. The element clamps it to its rows each frame.
    ScrollHandle scroll() const { return state_->scroll; }
    // Brings row `index` into view by `strategy` when the list is next laid out, since only then
    // are its rows' places known; a later request replaces this one.
    void scroll_to_row(size_t index, ScrollStrategy strategy = ScrollStrategy::Nearest) {
        state_->pending = RowRequest{index, strategy};
    }
    // The request not yet carried out.
    std::optional<RowRequest> pending_row() const { return state_->pending; }

    // For the list element, each frame once the viewport is set: carries out the pending request
    // over `count` rows where `row_top(i)` is where row i starts and `row_height(i)` how tall it
    // is, in window coordinates as drawn unscrolled, so that the row shows within `view` (the
    // viewport inside the list's padding). A row past the last means the last.
    void reveal_pending_row(Bounds view, size_t count, const std::function<float(size_t)>& row_top,
                            const std::function<float(size_t)>& row_height);

    bool operator==(const ListScrollHandle& other) const { return state_ == other.state_; }

private:
    struct State {
        ScrollHandle scroll;
        std::optional<RowRequest> pending;
    };
    std::shared_ptr<State> state_;
};

}  // namespace ui
