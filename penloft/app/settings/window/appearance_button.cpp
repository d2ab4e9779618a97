/*
 * Draws one choice of the appearance setting as a button: a small picture of a page above a label.
 * The button id comes from the appearance, and the thumbnail is built from one or two copies of
 * the same page, each coloured by a palette made for light or dark. System shows both palettes at
 * once, by laying a half-width light page over a full dark one. Nothing is kept between calls;
 * selection, focus and the click handler come from the caller.
 */
#include "penloft/app/settings/window/appearance_button.h"

#include "penloft/canvas/palette.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"

namespace penloft::app::settings::window {
namespace {

constexpr float kThumbWidth = 72;
constexpr float kThumbHeight = 48;
constexpr float kBarLeft = 10;
constexpr float kBarHeight = 3;
struct Bar {
    float top;
    float width;
};
// Top and width of each bar. The tops step by 8, so the last bar ends at 34 + 3 = 37 of 48, and
// the widest reaches 10 + 50 = 60 of 72.
constexpr Bar kBars[] = {{10, 50}, {18, 46}, {26, 34}, {34, 42}};
// Where the light half of the System page ends.
constexpr float kSystemSplit = kThumbWidth / 2;

// The page with its four text bars; the third in the accent colour.
ui::Div page(const canvas::Palette& palette, float width) {
    const float ink_alpha = palette.dark ? 0.5f : 0.45f;
    ui::Div page = ui::div().absolute(ui::px(0), ui::px(0)).w(ui::px(width)).h(ui::px(kThumbHeight))
                       .overflow_hidden();
    // The sheet keeps the full 72 even when the page is narrower. At width 36 the page clips the
    // bars at its edge instead of shrinking them, so they line up with those of the page beneath.
    ui::Div sheet = ui::div().absolute(ui::px(0), ui::px(0)).w(ui::px(kThumbWidth)).h(ui::px(kThumbHeight))
                        .rounded(ui::px(5)).bg(palette.background);
    for (size_t i = 0; i < std::size(kBars); ++i) {
        const ui::Hsla colour = i == 2 ? palette.accent : palette.ink.opacity(ink_alpha);
        std::move(sheet).child(ui::div()
                                   .absolute(ui::px(kBars[i].top), ui::px(kBarLeft))
                                   .w(ui::px(kBars[i].width))
                                   .h(ui::px(kBarHeight))
                                   .rounded(ui::px(1))
                                   .bg(colour));
    }
    return std::move(page).child(std::move(sheet));
}

ui::Div thumbnail(Appearance appearance) {
    ui::Div thumb = ui::div().w(ui::px(kThumbWidth)).h(ui::px(kThumbHeight)).rounded(ui::px(5)).overflow_hidden();
    switch (appearance) {
        case Appearance::light: return std::move(thumb).child(page(canvas::Palette::make(false), kThumbWidth));
        case Appearance::dark: return std::move(thumb).child(page(canvas::Palette::make(true), kThumbWidth));
        case Appearance::system: break;
    }
    // Order matters: the dark page fills the thumbnail and the light one, added after it, covers
    // the left 36.
    return std::move(thumb)
        .child(page(canvas::Palette::make(true), kThumbWidth))
        .child(page(canvas::Palette::make(false), kSystemSplit));
}

}  // namespace

std::string_view appearance_button_id(Appearance appearance) {
    switch (appearance) {
        case Appearance::light: return "appearance-light";
        case Appearance::dark: return "appearance-dark";
        case Appearance::system: break;
    }
    return "appearance-system";
}

ui::Div appearance_button(Appearance appearance, bool selected, const ui::FocusHandle& focus,
                          std::function<void(ui::Window&, ui::App&)> on_click, ui::Window& window,
                          ui::App& app) {
    // What follows render() styles the Div it returns, no longer the Button. The height is 48 + 36
    // = 84, which leaves room for padding, gap and label.
    return ui::Button(ui::ElementId(appearance_button_id(appearance)))
        .selected(selected)
        .track_focus(focus)
        .accessible_name(std::string(display_name(appearance)))
        .on_click(std::move(on_click))
        .render(window, app)
        .flex_col()
        .h(ui::px(kThumbHeight + 36))
        .gap(ui::px(6))
        .p(ui::px(6))
        .child(thumbnail(appearance))
        .child(ui::div().text_size(ui::px(12)).font_weight(500).child(ui::text(std::string(display_name(appearance)))));
}

}  // namespace penloft::app::settings::window
