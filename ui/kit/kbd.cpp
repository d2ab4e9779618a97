/*
 * Builds the label as a small muted row that does not wrap, then adds padding, border and fill
 * unless the plain form was asked for.
 */
#include "ui/kit/kbd.h"

#include "ui/element/text.h"
#include "ui/kit/theme.h"

namespace ui {

Div Kbd::render(Window&, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    Div keycap = div()
                     .flex_row()
                     .items_center()
                     .text_size(Rems{0.75f})
                     .text_color(colors.muted_foreground)
                     .whitespace_nowrap()
                     .child(text(std::move(text_)));
    // The label has already been moved into the row, so a Kbd can be rendered just once.
    if (plain_) return keycap;
    return std::move(keycap)
        .padding(padding_xy(1, 5))
        .rounded(Pixels{4})
        .border(Pixels{1})
        .border_color(colors.border)
        .bg(colors.muted_background);
}

}  // namespace ui
