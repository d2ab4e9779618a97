#include "ui/kit/checkbox.h"

#include "ui/element/svg.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

namespace ui {

Div Checkbox::render(Window& window, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    const bool focused = is_focused(window);
    Div box = div()
                  .flex_row()
                  .items_center()
                  .justify_center()
                  .size(Pixels{16})
                  .rounded(Pixels{4})
                  .border(Pixels{1})
                  .border_color(focused    ? colors.ring
                                : checked_ ? colors.primary_background
                                           : colors.input_border);
    if (checked_) {
        std::move(box)
            .bg(colors.primary_background)
            .child(icon(IconName::Check).color(colors.primary_foreground).size(Pixels{12}));
    } else {
        std::move(box).bg(colors.background);
    }
    return render_toggle(std::move(box), window, app);
}

}  // namespace ui
