/*
 * Builds an alert's elements from its variant, which picks one tone and one icon. The tone colours
 * the icon, the border at half opacity and the background at 8%, while the text keeps the theme's
 * foreground. Rendering moves the title and message out, so an alert is rendered once.
 */
#include "ui/kit/alert.h"

#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

namespace ui {

Div Alert::render(Window&, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    // These starting values are the info look, which is why its case only breaks.
    Hsla tone = colors.accent;
    IconName mark = IconName::Info;
    switch (variant_) {
        case AlertVariant::info:
            break;
        case AlertVariant::success:
            tone = colors.success;
            mark = IconName::Check;
            break;
        case AlertVariant::warning:
            tone = colors.warning;
            mark = IconName::TriangleAlert;
            break;
        case AlertVariant::error:
            tone = colors.danger;
            mark = IconName::X;
            break;
    }
    // Grows to take the width the icon leaves; the title, when there is one, has to be added first
    // to stand above the message.
    Div body = div().flex_col().gap(Pixels{2}).flex_grow();
    if (title_) std::move(body).child(div().font_weight(600).child(text(std::move(*title_))));
    std::move(body).child(text(std::move(message_)));
    return div()
        .flex_row()
        .gap(Pixels{10})
        .p(Pixels{12})
        .rounded(Pixels{6})
        .border(Pixels{1})
        .border_color(tone.opacity(0.5f))
        .bg(tone.opacity(0.08f))
        .text_color(colors.foreground)
        .child(icon(mark).color(tone).size(Pixels{16}))
        .child(std::move(body));
}

}  // namespace ui
