/*
 * Builds the tooltip's box and the callbacks that make one on demand. Each callback keeps its own
 * title, gives a copy of it to a fresh Tooltip, and leaves the drawing to render, which uses up
 * the Tooltip's strings. The callback for an action also looks up the keys when it is called, so
 * the hint follows the bindings of that moment.
 */
#include "ui/kit/tooltip.h"

#include "ui/element/text.h"
#include "ui/kit/kbd.h"
#include "ui/kit/key_hint.h"
#include "ui/kit/theme.h"

namespace ui {

Div Tooltip::render(Window&, App& app) && {
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    Div title_row = div().flex_row().items_center().gap(Pixels{8}).child(text(std::move(title_)));
    if (key_hint_) std::move(title_row).child(Kbd(std::move(*key_hint_)));
    Div box = div()
                  .flex_col()
                  .gap(Pixels{2})
                  .padding(padding_xy(4, 8))
                  .max_w(Pixels{320})
                  .rounded(Pixels{6})
                  .border(Pixels{1})
                  .border_color(colors.border)
                  .bg(colors.popover_background)
                  .text_color(colors.popover_foreground)
                  .font_family(current.font_family)
                  .text_size(Rems{0.8125f})
                  .shadow({BoxShadow{.color = black().opacity(0.12f),
                                     .offset = {0, 2},
                                     .blur_radius = 8,
                                     .spread_radius = 0}})
                  .child(std::move(title_row));
    if (detail_) {
        std::move(box).child(
            div().text_color(colors.muted_foreground).child(text(std::move(*detail_))));
    }
    return box;
}

TooltipBuilder tooltip(std::string title) {
    // The title is copied into the Tooltip, not moved, because the same callback may run many
    // times.
    return [title = std::move(title)](Window&, App&) { return AnyElement(Tooltip(title)); };
}

TooltipBuilder tooltip(std::string title, const Action& action,
                       std::optional<FocusHandle> context) {
    // The closure outlives this call, so it holds a clone instead of the reference; a shared
    // pointer keeps it copyable, as std::function requires.
    std::shared_ptr<const Action> bound = action.boxed_clone();
    return [title = std::move(title), bound, context](Window& window, App& app) {
        Tooltip tip(title);
        if (auto keys = ui::key_hint(*bound, context, window, app)) {
            return AnyElement(std::move(tip).key_hint(std::move(*keys)));
        }
        return AnyElement(std::move(tip));
    };
}

}  // namespace ui
