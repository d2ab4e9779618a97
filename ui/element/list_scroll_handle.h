// The scroll position of a list of rows, shared between the list element, which draws the rows in
// view, and whoever scrolls it from outside: to a row, or by pixels through its ScrollHandle
// (which a scrollbar can follow). The owner of a measured list also tells it here which rows
// came and went. Copies share one position. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// Rows `at` to `at + removed` replaced by `inserted` new ones.
struct RowSplice {
    size_t at = 0;
    size_t removed = 0;
    size_t inserted = 0;
    friend bool operator==(const RowSplice&, const RowSplice&) = default;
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

    // Tells a measured list that rows `at` to `at + removed` were replaced by `inserted` new
    // ones (an edited row is one removed and one inserted), so that it keeps what it measured of
    // the others without row keys. Splices told between two frames apply in turn.
    void splice(size_t at, size_t removed, size_t inserted) {
        state_->splices.push_back({at, removed, inserted});
    }
    // For the list element, as it lays out: the splices told since it last took them.
    std::vector<RowSplice> take_splices() { return std::exchange(state_->splices, {}); }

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
        std::vector<RowSplice> splices;
    };
    std::shared_ptr<State> state_;
};

}  // namespace ui
