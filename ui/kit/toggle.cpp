/*
 * Turns the builder's settings into one row, adding behaviour in stages: a disabled toggle stops
 * at the dimmed look, one without a handler still takes focus, and one with a handler also answers
 * the action and the click.
 */
#include "ui/kit/toggle.h"

#include "ui/kit/actions.h"
#include "ui/kit/button.h"
#include "ui/kit/control_focus.h"
#include "ui/kit/theme.h"

namespace ui {

Div Toggle::render(Window& window, App& app) && {
    const Theme& current = theme(app);
    // This has to come before id_ is moved into the row below. A disabled toggle is given no
    // handle.
    if (!focus_ && !disabled_) focus_ = control_focus(window, id_);
    Div row = div()
                  .id(std::move(id_))
                  .flex_row()
                  .items_center()
                  .gap(Pixels{8})
                  .font_family(current.font_family)
                  .text_size(current.font_size)
                  .text_color(current.colors.foreground)
                  .children(std::move(children_))
                  .accessible(role_, std::move(accessible_name_))
                  .accessible_state({.focusable = false,
                                     .focused = false,
                                     .disabled = disabled_,
                                     .checked = checked_,
                                     .selected = false,
                                     .expanded = std::nullopt});
    // Returning here also guards the lines below, which dereference focus_: past this point it is
    // set, by the owner or by control_focus above.
    if (disabled_) return std::move(row).opacity(0.5f);
    if (focus_->is_focused(window.focus())) std::move(row).child(focus_ring(app, 4, 0));
    std::move(row)
        .cursor(CursorStyle::PointingHand)
        .track_focus(*focus_)
        .tab_stop()
        .key_context(KeyContext(kToggleContext));
    if (!on_click_) return row;
    // The wanted state is fixed when the frame is drawn, so two clicks before the next frame both
    // ask for the same state rather than toggling twice. The key action and the click each hold a
    // copy of this function and so behave alike.
    auto toggle = [on_click = std::move(on_click_), wanted = !checked_](Window& w, App& cx) {
        on_click(wanted, w, cx);
    };
    std::move(row).on_action<ToggleChecked>(
        [toggle](const ToggleChecked&, Window& w, App& cx) { toggle(w, cx); });
    return std::move(row).on_click(
        [toggle](const ClickEvent&, Window& w, App& cx) { toggle(w, cx); });
}

}  // namespace ui
