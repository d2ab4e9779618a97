#include "ui/kit/toggle.h"

#include "ui/kit/actions.h"
#include "ui/kit/button.h"
#include "ui/kit/theme.h"

namespace ui {

Div Toggle::render(Window&, App& app) && {
    const Theme& current = theme(app);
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
    if (disabled_) return std::move(row).opacity(0.5f);
    std::move(row).cursor(CursorStyle::PointingHand);
    if (!on_click_) return row;
    auto toggle = [on_click = std::move(on_click_), wanted = !checked_](Window& window, App& cx) {
        on_click(wanted, window, cx);
    };
    if (focus_) {
        std::move(row)
            .track_focus(*focus_)
            .key_context(KeyContext(kButtonContext))
            .on_action<Confirm>(
                [toggle](const Confirm&, Window& window, App& cx) { toggle(window, cx); });
    }
    return std::move(row).on_click(
        [toggle](const ClickEvent&, Window& window, App& cx) { toggle(window, cx); });
}

}  // namespace ui
