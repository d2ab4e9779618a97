/*
 * Builds the About dialog as one centred column: the icon, then three rows of text. The rows share
 * a helper that gives each an id and an accessible label, and the caller adds size and colour. The
 * icon's pixels are shared by every dialog built in the process.
 */
#include "penloft/app/startup/about.h"

#include <memory>
#include <string>
#include <vector>

#include "penloft/app/startup/app_icon.h"
#include "ui/element/img.h"
#include "ui/element/text.h"
#include "ui/kit/theme.h"
#include "ui/window/platform.h"

namespace penloft::app::startup::about {
namespace {

// The label takes its copy of the text first, since the next line moves the text into the visible
// element.
ui::Div text_row(std::string_view id, std::string text) {
    ui::Div row = ui::div().id(ui::ElementId(id)).accessible(ui::AccessRole::label, text);
    return std::move(row).child(ui::text(std::move(text)));
}

// Decoded the first time an About window is built, and kept for every later one.
std::shared_ptr<const ui::ImageData> icon(ui::App& app) {
    // Just a successful decode is kept: with no platform yet, or after a failed decode, this stays
    // empty and the next call tries again.
    static std::shared_ptr<const ui::ImageData> decoded;
    if (!decoded && app.platform()) {
        if (auto image = app.platform()->decode_image(app_icon_png())) decoded = *image;
    }
    return decoded;
}

}  // namespace

ui::Dialog render(ui::Dialog dialog, ui::Window&, ui::App& app) {
    const ui::Hsla muted = ui::theme(app).colors.muted_foreground;
    // Text and gaps are in rems and follow the root text size, while the icon stays at 64 pixels.
    // At a 16 pixel root, the version line is 14 pixels and the gap 4.
    ui::Div column = ui::div()
                         .id("about")
                         .flex_col()
                         .items_center()
                         .padding(ui::padding_xy(16, 0))
                         .gap(ui::rems(0.25f))
                         .child(ui::img(icon(app)).w(ui::px(64)).h(ui::px(64)))
                         .child(text_row("about-name", "Penloft").font_weight(600).text_size(ui::rems(1)))
                         .child(text_row("about-version", std::string(kVersionLine)).text_size(ui::rems(0.875f)))
                         .child(text_row("about-copyright", "© 2026 Kilnhouse. All rights reserved.")
                                    .text_size(ui::rems(0.75f))
                                    .text_color(muted));
    return std::move(dialog).width(ui::px(320)).close_button(true).child(std::move(column));
}

}  // namespace penloft::app::startup::about
