/*
 * Ties a field that shows the chosen item to a list in a popup. Opening moves the keyboard to the
 * list; confirming, cancelling or dismissing leads to close, which returns the keyboard to where
 * it was. The choice is kept as a place among all the items, not as a row of the list, since a
 * search can change the rows. Each phase of the element works on the same field, and prepaint
 * hands over the popup while the state is open.
 */
#include "ui/kit/select.h"

#include <memory>

#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/actions.h"
#include "ui/kit/button.h"
#include "ui/kit/component.h"
#include "ui/kit/control_focus.h"
#include "ui/kit/icons.h"
#include "ui/kit/popup_layer.h"
#include "ui/kit/string_list.h"
#include "ui/kit/texts.h"
#include "ui/kit/theme.h"

namespace ui {

Entity<SelectState> SelectState::make(App& app, std::vector<std::string> items,
                                      std::optional<size_t> selected) {
    // selected_label indexes the items without a check, so a place past the end becomes no
    // selection.
    if (selected && *selected >= items.size()) selected.reset();
    auto list = List::make(app, std::make_unique<StringListDelegate>(std::move(items)));
    return app.new_entity<SelectState>([&](Context<SelectState>& cx) {
        SelectState state(list);
        state.selected_ = selected;
        state.placeholder_ = std::string(kit_text("Select.placeholder"));
        state.confirmed_ = cx.template subscribe<ListConfirmed>(
            list, [](SelectState& self, const Entity<List>& from, const ListConfirmed& event,
                     Context<SelectState>& select_cx) {
                // The cast holds because the list was made above with this delegate.
                const auto& strings =
                    static_cast<const StringListDelegate&>(from.read(select_cx.app()).delegate());
                self.selected_ = strings.item_index(event.index);
                // Sent even when the item confirmed is the one already selected.
                select_cx.emit(SelectChanged{*self.selected_});
                self.close(select_cx);
            });
        state.cancelled_ = cx.template subscribe<ListCancelled>(
            list, [](SelectState& self, const Entity<List>&, const ListCancelled&,
                     Context<SelectState>& select_cx) { self.close(select_cx); });
        return state;
    });
}

// Sends no SelectChanged, so an owner that sets the selection does not hear of its own change. A
// given index must be below the number of items, as selected_label relies on it.
void SelectState::set_selected(std::optional<size_t> index, Context<SelectState>& cx) {
    if (selected_ == index) return;
    selected_ = index;
    cx.notify();
}

// The pointer goes into the list's own strings, so it must not be kept beyond changes to them.
const std::string* SelectState::selected_label(App& app) const {
    if (!selected_) return nullptr;
    const auto& strings = static_cast<const StringListDelegate&>(list_.read(app).delegate());
    return &strings.items()[*selected_];
}

void SelectState::open(Window& window, Context<SelectState>& cx) {
    // A second call would record the open list as the place to return the keyboard to.
    if (open_) return;
    open_ = true;
    // close gets no window, so it looks this one up by id and copes with its having gone by then.
    window_ = window.id();
    focus_before_ = window.focus().focused();
    // A search left from last time could hide the chosen row.
    if (const auto& query = list_.read(cx.app()).query();
        query && !query->read(cx.app()).text().empty()) {
        query->update(cx.app(), [](InputState& input, Context<InputState>& query_cx) {
            input.set_text("", query_cx);
        });
    }
    // After the cleared search has run, which selects the first row.
    cx.defer([](SelectState& self, Context<SelectState>& later) {
        const std::optional<size_t> chosen = self.selected_;
        self.list_.update(later.app(), [&](List& list, Context<List>& list_cx) {
            const auto& strings = static_cast<const StringListDelegate&>(list.delegate());
            // Falls back to the first row when nothing is chosen or the chosen item has no row.
            list.select(chosen ? strings.row_of(*chosen).value_or(0) : 0, list_cx);
        });
    });
    list_.read(cx.app()).focus_handle(cx.app()).focus(window.focus());
    cx.notify();
}

void SelectState::close(Context<SelectState>& cx) {
    // Several paths end here, and a repeated call must not move the keyboard again.
    if (!open_) return;
    open_ = false;
    if (Window* window = window_ ? cx.app().find_window(*window_) : nullptr) {
        if (focus_before_) {
            window->focus().focus(*focus_before_);
        } else {
            window->focus().blur();
        }
        window->refresh();
    }
    cx.notify();
}

std::pair<LayoutId, Select::RequestLayoutState> Select::request_layout(Window& window, App& app) {
    window.observe_view(state_);
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    const SelectState& state = state_.read(app);
    const std::string* label = state.selected_label(app);
    const ElementId field_id("select-field");
    const FocusHandle& focus = state.field_focus();
    auto open = [select = state_](Window& w, App& a) {
        select.update(a, [&](SelectState& s, Context<SelectState>& cx) { s.open(w, cx); });
    };
    Div field =
        div()
            .id(field_id)
            .flex_row()
            .items_center()
            .justify(JustifyContent::SpaceBetween)
            .gap(Pixels{8})
            .w(Fraction{1})
            .h(Pixels{28})
            .padding(padding_xy(0, 8))
            .rounded(Pixels{6})
            .border(Pixels{1})
            .border_color(colors.input_border)
            .bg(colors.background)
            .font_family(current.font_family)
            .text_size(current.font_size)
            .text_color(label ? colors.foreground : colors.muted_foreground)
            .whitespace_nowrap()
            .cursor(CursorStyle::PointingHand)
            .child(text(label ? *label : state.placeholder()))
            .child(icon(IconName::ChevronDown).color(colors.muted_foreground).size(Pixels{14}))
            .track_focus(focus)
            .tab_stop()
            .key_context(KeyContext(kSelectContext))
            .on_action<Confirm>([open](const Confirm&, Window& w, App& a) { open(w, a); })
            .on_action<SelectDown>([open](const SelectDown&, Window& w, App& a) { open(w, a); })
            .on_click([open](const ClickEvent&, Window& w, App& a) { open(w, a); });
    // While open the keyboard is in the list, so the field's own focus would not be enough to keep
    // the ring.
    if (state.is_open() || focus.is_focused(window.focus())) {
        std::move(field).child(focus_ring(app, 6, 1));
    }
    // The same element has to go through prepaint and paint, so it is passed on as the layout
    // state.
    AnyElement shown(std::move(field));
    const LayoutId layout = shown.request_layout(window, app);
    return {layout, std::move(shown)};
}

Select::PrepaintState Select::prepaint(Bounds bounds, RequestLayoutState& field, Window& window,
                                       App& app) {
    field->prepaint(window, app);
    const SelectState& state = state_.read(app);
    if (!state.is_open()) return true;
    // Built here and not with the field because its width follows the field's, known only after
    // layout.
    AnyElement popup(
        detail::popup_surface(app).w(Pixels{bounds.size.width}).child(AnyElement(state.list())));
    detail::defer_popup(
        window, std::move(popup), detail::popup_anchor(bounds), [select = state_](Window&, App& a) {
            select.update(a, [](SelectState& s, Context<SelectState>& cx) { s.close(cx); });
        });
    // paint makes no use of this value.
    return true;
}

void Select::paint(Bounds, RequestLayoutState& field, PrepaintState&, Window& window, App& app) {
    field->paint(window, app);
}

}  // namespace ui
