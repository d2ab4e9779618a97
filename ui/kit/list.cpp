/*
 * Runs the selection, search and drawing of a list whose rows and selected index both live in the
 * delegate. Typing, keys and clicks end in search, select_step, select, confirm or cancel, which
 * change the delegate where needed, emit the matching event and ask for a redraw when the view
 * changed. Render binds the actions and hands a row builder to a uniform list, which calls back
 * for the range it wants. Callbacks hold the list weakly, so an element left over from a frame
 * does not keep it alive.
 */
#include "ui/kit/list.h"

#include "ui/element/text.h"
#include "ui/element/uniform_list.h"
#include "ui/kit/actions.h"
#include "ui/kit/input.h"
#include "ui/kit/texts.h"
#include "ui/kit/theme.h"

namespace ui {

// Without a search line the list is complete as soon as it has its delegate, and the query and
// both subscriptions stay empty. The subscription callbacks work on the `self` they are given, not
// on the local `list`, which is moved out when this returns.
Entity<List> List::make(App& app, std::unique_ptr<ListDelegate> delegate, bool searchable) {
    return app.new_entity<List>([&](Context<List>& cx) {
        List list(std::move(delegate));
        if (!searchable) return list;
        auto query = cx.app().new_entity<InputState>([](Context<InputState>&) {
            InputState state;
            state.set_placeholder(std::string(kit_text("List.search_placeholder")));
            return state;
        });
        list.query_changed_ = cx.template subscribe<InputChanged>(
            query, [](List& self, const Entity<InputState>&, const InputChanged&,
                      Context<List>& list_cx) { self.search(list_cx); });
        // Enter in the search line confirms the selected row.
        list.query_entered_ = cx.template subscribe<InputEntered>(
            query, [](List& self, const Entity<InputState>&, const InputEntered&,
                      Context<List>& list_cx) { self.confirm(list_cx); });
        // Moved in last, because both subscriptions above still need the local handle.
        list.query_ = std::move(query);
        return list;
    });
}

FocusHandle List::focus_handle(App& app) const {
    return query_ ? query_->read(app).focus_handle() : focus_;
}

// Filters first and counts afterwards, since the search changes the number of rows. The old index
// may now mean another row, so the selection restarts at row 0, or is cleared when nothing
// matches; in that case no ListSelected is emitted. Needs a query, which holds because only the
// query's subscription calls it.
void List::search(Context<List>& cx) {
    delegate_->perform_search(query_->read(cx.app()).text());
    const bool any = delegate_->items_count() > 0;
    delegate_->set_selected_index(any ? std::optional<size_t>(0) : std::nullopt);
    scroll_.scroll_to_row(0, ScrollStrategy::Top);
    if (any) cx.emit(ListSelected{0});
    cx.notify();
}

// Only the sign of `step` counts: a call moves by one row, and anything not above zero moves up.
// With 5 rows, down from 4 goes to 0 and up from 0 goes to 4. Comparing before adding or
// subtracting keeps the unsigned index from wrapping below zero.
void List::select_step(int step, Context<List>& cx) {
    const size_t count = delegate_->items_count();
    if (count == 0) return;
    const auto current = delegate_->selected_index();
    size_t next = 0;
    // A missing selection, or one past the rows, enters from the end the step comes from: down
    // starts at the first row, up at the last.
    if (!current || *current >= count) {
        next = step > 0 ? 0 : count - 1;
    } else if (step > 0) {
        next = *current + 1 == count ? 0 : *current + 1;
    } else {
        next = *current == 0 ? count - 1 : *current - 1;
    }
    select(next, cx);
}

// An index past the rows is ignored with no event. The delegate is updated before the event goes
// out, so that a listener reading it finds the new selection.
void List::select(size_t index, Context<List>& cx) {
    if (index >= delegate_->items_count()) return;
    delegate_->set_selected_index(index);
    scroll_.scroll_to_row(index);
    cx.emit(ListSelected{index});
    cx.notify();
}

// Checks the index against the current count, because the delegate may still hold one from before
// its rows changed. With no valid selection, Enter does nothing.
void List::confirm(Context<List>& cx) {
    const auto index = delegate_->selected_index();
    if (index && *index < delegate_->items_count()) cx.emit(ListConfirmed{*index});
}

namespace {

// Runs `f(List&, Context<List>&)` as an update of the list while it lives.
template <class F>
void with_list(const WeakEntity<List>& list, App& app, F f) {
    (void)list.update(app, [&](List& self, Context<List>& cx) { f(self, cx); });
}

}  // namespace

AnyElement List::render(Window&, Context<List>& cx) {
    App& app = cx.app();
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    const WeakEntity<List> self = cx.weak_entity();

    Div list = div()
                   .flex_col()
                   .w(Fraction{1})
                   .accessible(AccessRole::list, "")
                   .key_context(KeyContext(kListContext))
                   .on_action<SelectUp>([self](const SelectUp&, Window&, App& a) {
                       with_list(self, a, [](List& l, Context<List>& c) { l.select_step(-1, c); });
                   })
                   .on_action<SelectDown>([self](const SelectDown&, Window&, App& a) {
                       with_list(self, a, [](List& l, Context<List>& c) { l.select_step(1, c); });
                   })
                   .on_action<Confirm>([self](const Confirm&, Window&, App& a) {
                       with_list(self, a, [](List& l, Context<List>& c) { l.confirm(c); });
                   })
                   .on_action<Cancel>([self](const Cancel&, Window&, App& a) {
                       with_list(self, a, [](List& l, Context<List>& c) { l.cancel(c); });
                   });
    // The box takes the focus itself only when there is no search line, in step with what
    // focus_handle returns.
    if (query_) {
        std::move(list).child(
            div()
                .padding(padding_xy(2, 4))
                .border_color(colors.border)
                .with_style([](Style& style) { style.border_widths.bottom = Pixels{1}; })
                .child(Input(*query_).plain().prefix(IconName::Search)));
    } else {
        std::move(list).track_focus(focus_).tab_stop();
    }

    const size_t count = delegate_->items_count();
    // The message stands in a box as tall as a row, and no row builder is set up.
    if (count == 0) {
        std::move(list).child(
            div().p(Pixels{4}).child(div()
                                         .h(Pixels{kRowHeight})
                                         .flex_row()
                                         .items_center()
                                         .padding(padding_xy(0, 8))
                                         .text_color(colors.muted_foreground)
                                         .child(text(std::string(kit_text("List.empty"))))));
        return list;
    }
    // The rows are built while the frame is laid out, when the list is no longer rendering.
    auto rows = [self](size_t first, size_t end, Window& window, App& a) {
        std::vector<AnyElement> built;
        built.reserve(end - first);
        with_list(self, a, [&](List& l, Context<List>& c) {
            // The range is half-open: first 3 and end 6 build rows 3, 4 and 5. If the list is
            // gone, the vector stays empty.
            for (size_t index = first; index < end; ++index)
                built.push_back(l.render_row(index, window, c));
        });
        return built;
    };
    std::move(list).child(uniform_list("list-items", count, std::move(rows))
                              .row_height(kRowHeight)
                              .p(Pixels{4})
                              .max_h(Pixels{max_height_})
                              .track_scroll(scroll_));
    return list;
}

AnyElement List::render_row(size_t index, Window& window, Context<List>& cx) {
    const ThemeColors& colors = theme(cx.app()).colors;
    // An empty selection compares unequal to every index, so no row is then drawn as selected.
    const bool is_selected = delegate_->selected_index() == index;
    Div row = div()
                  .id(ElementId(static_cast<uint64_t>(index)))
                  .flex_row()
                  .items_center()
                  .flex_shrink(0)
                  .h(Pixels{kRowHeight})
                  .padding(padding_xy(0, 8))
                  .rounded(Pixels{4})
                  .whitespace_nowrap()
                  .overflow_hidden()
                  .cursor(CursorStyle::PointingHand)
                  .hover([hover = colors.list_hover_background, is_selected](Style& style) {
                      if (!is_selected) style.background = hover;
                  })
                  .on_click([self = cx.weak_entity(), index](const ClickEvent&, Window&, App& a) {
                      with_list(self, a, [index](List& l, Context<List>& c) {
                          // Selecting comes first because confirm takes its row from the
                          // delegate's selection; a click thus emits ListSelected and then
                          // ListConfirmed.
                          l.select(index, c);
                          l.confirm(c);
                      });
                  })
                  .child(delegate_->render_item(index, is_selected, window, cx.app()));
    if (is_selected) std::move(row).bg(colors.list_active_background);
    return std::move(row)
        .accessible(AccessRole::list_item, delegate_->accessible_name(index))
        .accessible_state({.focusable = false,
                           .focused = false,
                           .disabled = false,
                           .checked = std::nullopt,
                           .selected = is_selected,
                           .expanded = std::nullopt});
}

}  // namespace ui
