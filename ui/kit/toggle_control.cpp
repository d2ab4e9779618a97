/*
 * Builds the row for a control and its label, returning early as soon as the settings rule out
 * further behaviour: disabled first, then no handler, then the keyboard part only where there is a
 * focus handle.
 */
#include "ui/kit/toggle_control.h"

#include "ui/element/text.h"
#include "ui/kit/actions.h"
#include "ui/kit/button.h"
#include "ui/kit/theme.h"

namespace ui::detail {

Div toggle_row(ToggleControl toggle, AnyElement control, Window&, App& app) {
    const Theme& current = theme(app);
    Div row = div()
                  .id(std::move(toggle.id))
                  .flex_row()
                  .items_center()
                  .gap(Pixels{8})
                  .font_family(current.font_family)
                  .text_size(current.font_size)
                  .text_color(current.colors.foreground)
                  .child(std::move(control));
    if (toggle.label) std::move(row).child(text(std::move(*toggle.label)));
    // Leaving before any handler is attached is what keeps a disabled row from reacting; the
    // opacity only shows it.
    if (toggle.disabled) return std::move(row).opacity(0.5f);
    std::move(row).cursor(CursorStyle::PointingHand);
    if (!toggle.on_click) return row;
    // Asks for the opposite of the state drawn in this frame; checked itself isn't changed here,
    // so the owner must store the new value and pass it in again.
    auto handler = [on_click = std::move(toggle.on_click), wanted = !toggle.checked](
                       Window& window, App& cx) { on_click(wanted, window, cx); };
    // Without a focus handle the row answers clicks only. With one, Confirm runs the same handler
    // as a click, within the key context that buttons use.
    if (toggle.focus) {
        std::move(row)
            .track_focus(*toggle.focus)
            .key_context(KeyContext(kButtonContext))
            .on_action<Confirm>(
                [handler](const Confirm&, Window& window, App& cx) { handler(window, cx); });
    }
    return std::move(row).on_click(
        [handler](const ClickEvent&, Window& window, App& cx) { handler(window, cx); });
}

}  // namespace ui::detail
