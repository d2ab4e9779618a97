// List: a searchable list of rows that a delegate supplies and draws. The search line above the
// rows asks the delegate to filter by what is typed; Up and Down move the selection over the
// rows, round from either end; Enter (or a click on a row) confirms; Escape cancels. The list
// emits ListSelected, ListConfirmed and ListCancelled, and keeps the selected row in sight. It
// builds only the rows in view, so a long list draws as fast as a short one. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/element/list_scroll_handle.h"
#include "ui/kit/input_state.h"

namespace ui {

// What a List shows: its rows (those the last search kept) and which one is selected.
class ListDelegate {
public:
    virtual ~ListDelegate() = default;
    virtual size_t items_count() const = 0;
    virtual std::optional<size_t> selected_index() const = 0;
    virtual void set_selected_index(std::optional<size_t> index) = 0;
    // The row at `index`, below `items_count()`.
    virtual AnyElement render_item(size_t index, bool selected, Window& window, App& app) = 0;
    // What assistive technology calls the row at `index`; unnamed unless the delegate says.
    virtual std::string accessible_name(size_t /*index*/) const { return {}; }
    // Keeps the rows that match `query` (all for an empty one).
    virtual void perform_search(std::string_view query) = 0;
};

struct ListSelected {
    size_t index = 0;
};
struct ListConfirmed {
    size_t index = 0;
};
struct ListCancelled {};

class List : public EventEmitter<ListSelected>,
             public EventEmitter<ListConfirmed>,
             public EventEmitter<ListCancelled> {
public:
    // Rows are this tall; the list scrolls by them.
    static constexpr float kRowHeight = 28;

    // A list over `delegate`, with a search line unless `searchable` is false.
    static Entity<List> make(App& app, std::unique_ptr<ListDelegate> delegate,
                             bool searchable = true);

    ListDelegate& delegate() { return *delegate_; }
    const ListDelegate& delegate() const { return *delegate_; }
    // The search line's state, for a searchable list.
    const std::optional<Entity<InputState>>& query() const { return query_; }
    // What takes the keyboard for the list: its search line, or the list itself.
    FocusHandle focus_handle(App& app) const;
    void set_max_height(float height) { max_height_ = height; }

    // Moves the selection `step` rows on, round the list, and emits ListSelected.
    void select_step(int step, Context<List>& cx);
    void select(size_t index, Context<List>& cx);
    void confirm(Context<List>& cx);
    void cancel(Context<List>& cx) { cx.emit(ListCancelled{}); }

    AnyElement render(Window& window, Context<List>& cx);

private:
    explicit List(std::unique_ptr<ListDelegate> delegate) : delegate_(std::move(delegate)) {}
    void search(Context<List>& cx);
    AnyElement render_row(size_t index, Window& window, Context<List>& cx);

    std::unique_ptr<ListDelegate> delegate_;
    std::optional<Entity<InputState>> query_;
    Subscription query_changed_;
    Subscription query_entered_;
    FocusHandle focus_ = FocusHandle::create();
    ListScrollHandle scroll_;
    float max_height_ = 280;
};

}  // namespace ui
