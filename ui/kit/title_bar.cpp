/*
 * Lays the bar out as a row of a left group, the title, the content and a right group, in that
 * order. Whether there is content decides how the groups share the width, and so whether the title
 * ends up centred. Rendering moves the children out of the builder, so a TitleBar is rendered
 * once.
 */
#include "ui/kit/title_bar.h"

#include "ui/element/text.h"
#include "ui/kit/theme.h"

namespace ui {

Div TitleBar::render(Window& window, App& app) && {
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    // Without content the sides share the room equally, which centres the title.
    const bool centred = content_.empty();
    // Makes the left or right group; justify pushes its children to the outer edge of the bar.
    auto side = [centred](std::vector<AnyElement> children, JustifyContent justify) {
        Div group = div().flex_row().items_center().gap(Pixels{4}).justify(justify).children(
            std::move(children));
        // Growing from a basis of zero gives both groups equal widths whatever they hold: with 600
        // pixels left beside the title, each gets 300. Both groups are added even when empty,
        // since a missing one would push the title off centre.
        if (centred) return std::move(group).flex_grow().flex_basis(Pixels{0});
        return std::move(group).flex_shrink(0);
    };
    Div bar = div()
                  .flex_row()
                  .items_center()
                  .gap(Pixels{centred ? 0.0f : 8.0f})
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
                  .child(side(std::move(left_), JustifyContent::Start));
    if (!title_.empty()) {
        Div title =
            div().flex_row().items_center().gap(Pixels{6}).font_weight(500).child(text(title_));
        // The dot goes inside the title's own group, so the two are centred and spaced as one
        // piece.
        if (window.is_edited()) {
            std::move(title).child(div()
                                       .w(Pixels{kEditedMark})
                                       .h(Pixels{kEditedMark})
                                       .rounded(Pixels{kEditedMark / 2})
                                       .bg(colors.muted_foreground));
        }
        std::move(bar).child(std::move(title));
    }
    if (!centred) {
        // The zero minimum width lets wide content shrink instead of pushing the right group out
        // of the bar, as the side groups don't shrink here.
        std::move(bar).child(div()
                                 .flex_row()
                                 .items_center()
                                 .h(Fraction{1})
                                 .min_w(Pixels{0})
                                 .flex_grow()
                                 .flex_basis(Pixels{0})
                                 .children(std::move(content_)));
    }
    return std::move(bar).child(side(std::move(right_), JustifyContent::End));
}

}  // namespace ui
