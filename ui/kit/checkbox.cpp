#include "ui/kit/checkbox.h"

#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle.h"

namespace ui {

Div Checkbox::render(Window& window, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    const bool focused = focus_ && focus_->is_focused(window.focus());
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
    Toggle toggle = Toggle(std::move(id_))
                        .checked(checked_)
                        .disabled(disabled_)
                        .on_click(std::move(on_click_))
                        .child(std::move(box));
    if (focus_) std::move(toggle).track_focus(*focus_);
    if (label_) std::move(toggle).child(text(std::move(*label_)));
    return std::move(toggle).render(window, app);
}

}  // namespace ui
