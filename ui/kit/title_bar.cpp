#include "ui/kit/title_bar.h"

#include "ui/element/text.h"
#include "ui/kit/theme.h"

namespace ui {

Div TitleBar::render(Window& window, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    Div middle =
        div().flex_row().items_center().justify_center().gap(px(6)).flex_grow(1).min_w(px(0));
    if (content_.empty()) {
        std::move(middle)
            .text_color(colors.muted_foreground)
            .whitespace_nowrap()
            .overflow_hidden()
            .child(text(window.title()));
        if (window.is_edited()) {
            std::move(middle).child(div()
                                        .id("title-bar-edited")
                                        .size(px(kEditedDot))
                                        .flex_shrink(0)
                                        .rounded(px(kEditedDot / 2))
                                        .bg(colors.muted_foreground));
        }
    } else {
        std::move(middle).justify(JustifyContent::Start).children(std::move(content_));
    }
    auto side = [](std::vector<AnyElement> elements) {
        return div().flex_row().items_center().gap(px(4)).flex_shrink(0).children(
            std::move(elements));
    };
    return div()
        .id("title-bar")
        .flex_row()
        .items_center()
        .w(relative(1))
        .h(px(kHeight))
        .flex_shrink(0)
        .padding(padding_xy(0, 8))
        .gap(px(8))
        .bg(colors.title_bar_background)
        .border_color(colors.title_bar_border)
        .with_style([](Style& style) { style.border_widths.bottom = px(1); })
        .child(side(std::move(leading_)))
        .child(std::move(middle))
        .child(side(std::move(trailing_)));
}

}  // namespace ui
