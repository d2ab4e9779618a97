#include "ui/kit/switch.h"

#include "ui/kit/theme.h"
#include "ui/kit/toggle_control.h"

namespace ui {

Div Switch::render(Window& window, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    constexpr float kWidth = 32;
    constexpr float kHeight = 18;
    constexpr float kKnob = 14;
    const bool focused = focus_ && focus_->is_focused(window.focus());
    Div knob = div()
                   .size(Pixels{kKnob})
                   .rounded(Pixels{kKnob / 2})
                   .bg(white())
                   .shadow({BoxShadow{.color = black().opacity(0.2f),
                                      .offset = {0, 1},
                                      .blur_radius = 2,
                                      .spread_radius = 0}});
    Div track = div()
                    .flex_row()
                    .items_center()
                    .justify(checked_ ? JustifyContent::End : JustifyContent::Start)
                    .w(Pixels{kWidth})
                    .h(Pixels{kHeight})
                    .padding(padding_xy(0, 2))
                    .rounded(Pixels{kHeight / 2})
                    .bg(checked_ ? colors.accent : colors.switch_background)
                    .child(std::move(knob));
    if (focused) std::move(track).border(Pixels{1}).border_color(colors.ring);
    return detail::toggle_row({.id = std::move(id_),
                               .checked = checked_,
                               .label = std::move(label_),
                               .disabled = disabled_,
                               .focus = focus_,
                               .on_click = std::move(on_click_)},
                              std::move(track), window, app);
}

}  // namespace ui
