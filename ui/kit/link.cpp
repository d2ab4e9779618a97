#include "ui/kit/link.h"

#include <cstdio>
#include <string>

#include "ui/element/text.h"
#include "ui/kit/theme.h"

namespace ui {

Div Link::render(Window&, App& app) && {
    const Hsla colour = theme(app).colors.link;
    std::string shown = label_.empty() ? href_ : std::move(label_);
    return div()
        .id(std::move(id_))
        .flex_row()
        .text_color(colour)
        .whitespace_nowrap()
        .cursor(CursorStyle::PointingHand)
        .hover([colour](Style& style) {
            style.text.underline = UnderlineStyle{.thickness = 1, .color = colour, .wavy = false};
        })
        .on_click([href = std::move(href_), on_failed = std::move(on_open_failed_)](
                      const ClickEvent&, Window& window, App& cx) {
            const auto opened = open_web_address(cx, href);
            if (opened) return;
            if (on_failed) {
                on_failed(opened.error(), window, cx);
                return;
            }
            // Not the address itself: a refused one may hold anything, terminal controls too.
            const std::string line =
                "penloft: a link was not opened: " + std::string(message(opened.error())) + "\n";
            std::fputs(line.c_str(), stderr);
        })
        .child(text(std::move(shown)));
}

}  // namespace ui
