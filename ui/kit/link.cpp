/*
 * Renders the label and its underline in one theme colour and attaches a click listener when a
 * handler was given.
 */
#include "ui/kit/link.h"

#include "ui/element/text.h"
#include "ui/kit/theme.h"

namespace ui {

Div Link::render(Window&, App& app) && {
    const Hsla color = theme(app).colors.link;
    Div link = div()
                   .id(std::move(id_))
                   .text_color(color)
                   .underline(UnderlineStyle{.thickness = 1, .color = color, .wavy = false})
                   .cursor(CursorStyle::PointingHand)
                   .child(text(std::move(label_)));
    if (!on_click_) return link;
    // The handler is moved into the listener, which drops the click event that the handler does
    // not take.
    return std::move(link).on_click(
        [handler = std::move(on_click_)](const ClickEvent&, Window& w, App& a) { handler(w, a); });
}

}  // namespace ui
