#include "ui/kit/title_bar.h"

#include "ui/element/text.h"
#include "ui/kit/theme.h"

namespace ui {

Div TitleBar::render(Window&, App& app) && {
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    auto side = [](std::vector<AnyElement> children, JustifyContent justify) {
        return div()
            .flex_row()
            .items_center()
            .gap(Pixels{4})
            .flex_grow()
            .flex_basis(Pixels{0})
            .justify(justify)
            .children(std::move(children));
    };
    return div()
        .flex_row()
        .items_center()
        .w(Fraction{1})
        .h(Pixels{kHeight})
        .flex_shrink(0)
        .padding(padding_xy(0, 8))
        .bg(colors.title_bar_background)
        .border_color(colors.title_bar_border)
        .with_style([](Style& style) { style.border_widths.bottom = Pixels{1}; })
        .font_family(current.font_family)
        .text_size(current.font_size)
        .text_color(colors.foreground)
        .whitespace_nowrap()
        .child(side(std::move(left_), JustifyContent::Start))
        .child(div().font_weight(500).child(text(std::move(title_))))
        .child(side(std::move(right_), JustifyContent::End));
}

}  // namespace ui
