// Draws a gallery of what elements can show: nested flex boxes, wrapped text in mixed fonts,
// borders, radii, shadows, a dashed path, a wavy underline, an icon and an image.
//
//   ui_gallery PATH.png            renders the gallery offscreen into PATH.png
//   ui_gallery --check PATH.png    renders it, checks chosen boxes and pixels, exits 0 when right
//   ui_gallery --window            opens it in a window
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/core/app.h"
#include "ui/element/canvas.h"
#include "ui/element/div.h"
#include "ui/element/img.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/examples/example_window.h"
#include "ui/examples/pixel_check.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace {

using ui::AnyElement;
using ui::Fraction;
using ui::Pixels;

constexpr ui::Size kSize{960, 460};
const ui::Hsla kPage = ui::rgb(0xeef1f5);
const ui::Hsla kCard = ui::white();
const ui::Hsla kInk = ui::rgb(0x1f2933);
// check finds the circle by this colour, so no other box may use it as its background; text,
// borders and paths may.
const ui::Hsla kAccent = ui::rgb(0x3b6fd8);
const ui::Hsla kWarm = ui::rgb(0xe0683c);
const ui::Hsla kGreen = ui::rgb(0x2f9e6e);
const ui::Hsla kIcon = ui::rgb(0xc0392b);
// Only its hue and saturation are used; the lightness is set per swatch, and check builds the same
// colours again to find them.
const ui::Hsla kSwatch = ui::rgb(0x8e6cc9);

constexpr std::string_view kStarIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<path d="M12 2l3 7h7l-5.5 4.5 2 7.5-6.5-4.5-6.5 4.5 2-7.5L2 9h7z"/></svg>)";

// Gives back the Div, not a finished element, so the caller can add content after the title and
// override what is set here, as the dashed card does with its border.
ui::Div card(std::string title) {
    return ui::div()
        .flex_col()
        .gap(Pixels{10})
        .p(Pixels{16})
        .w(Pixels{280})
        .bg(kCard)
        .rounded(Pixels{10})
        .border(Pixels{1})
        .border_color(ui::rgb(0xd5dbe3))
        .shadow({ui::BoxShadow{.color = ui::rgba(0x1f293326),
                               .offset = {0, 4},
                               .blur_radius = 12,
                               .spread_radius = 0}})
        .child(ui::div().font_weight(700).text_size(Pixels{15}).child(ui::text(std::move(title))));
}

AnyElement styled_paragraph() {
    const std::string words =
        "Drafts wrap at the width of their box. Serif, monospace, bold and italic words sit on "
        "one line, and a misspeling gets a wavy underline.";
    // Finds the byte range of a word for highlight: "Serif" starts at byte 39 and gives 39 to 44.
    // Only the first match counts, case matters, and the word must occur in the sentence, or start
    // would be npos.
    auto at = [&](std::string_view word) {
        const size_t start = words.find(word);
        return ui::ByteRange{start, start + word.size()};
    };
    // Each refinement sets only what differs; fields left empty keep the inherited style, so the
    // serif word keeps the ink colour and the bold word keeps the sans font.
    auto serif = ui::TextStyleRefinement{};
    serif.font_family = "DejaVu Serif";
    auto mono = ui::TextStyleRefinement{};
    mono.font_family = "DejaVu Sans Mono";
    mono.color = kAccent;
    auto bold = ui::TextStyleRefinement{};
    bold.font_weight = 700;
    auto italic = ui::TextStyleRefinement{};
    italic.font_style = ui::FontStyle::Italic;
    italic.color = kGreen;
    auto wavy = ui::TextStyleRefinement{};
    wavy.underline = ui::UnderlineStyle{.thickness = 1.5f, .color = kWarm, .wavy = true};
    return ui::text(words)
        .highlight(at("Serif"), serif)
        .highlight(at("monospace"), mono)
        .highlight(at("bold"), bold)
        .highlight(at("italic"), italic)
        .highlight(at("misspeling"), wavy);
}

AnyElement nested_boxes() {
    // No width is set, only growth, so the three swatches divide the row evenly; check compares
    // the first with the last.
    auto swatch = [](float lightness) {
        return ui::div()
            .flex_grow()
            .h(Pixels{36})
            .rounded(Pixels{6})
            .bg(ui::hsla(kSwatch.h, kSwatch.s, lightness, 1));
    };
    // A box of 60 by 60 with a radius of 30, half its side, comes out as the circle that check
    // measures. The column beside it grows into the rest of the row.
    return ui::div()
        .flex_col()
        .gap(Pixels{8})
        .child(ui::div()
                   .flex_row()
                   .gap(Pixels{8})
                   .child(swatch(0.35f))
                   .child(swatch(0.5f))
                   .child(swatch(0.65f)))
        .child(ui::div()
                   .flex_row()
                   .gap(Pixels{8})
                   .child(ui::div().w(Pixels{60}).h(Pixels{60}).rounded(Pixels{30}).bg(kAccent))
                   .child(ui::div()
                              .flex_grow()
                              .flex_col()
                              .gap(Pixels{6})
                              .child(ui::div().h(Pixels{16}).rounded(Pixels{4}).bg(kGreen))
                              .child(ui::div()
                                         .h(Pixels{16})
                                         .w(Fraction{0.6f})
                                         .rounded(Pixels{4})
                                         .bg(kWarm))));
}

AnyElement dashed_path() {
    return ui::canvas(nullptr,
                      [](ui::Bounds bounds, std::any&, ui::Window& window, ui::App&) {
                          ui::PathPrimitive path;
                          // The loop includes both ends, so 40 steps give 41 vertices and the
                          // curve spans the full width.
                          const int steps = 40;
                          for (int i = 0; i <= steps; ++i) {
                              const float t = static_cast<float>(i) / steps;
                              // One turn of the sine, its sign reversed because y grows downwards.
                              // In a box 60 high, i = 10 gives t = 0.25 and y = 60 * 0.1 = 6, near
                              // the top, and i = 30 gives 54. Only the first vertex has its flag
                              // set.
                              path.vertices.push_back(
                                  {{bounds.left() + t * bounds.size.width,
                                    bounds.top() +
                                        bounds.size.height * (0.5f - 0.4f * std::sin(t * 6.2832f))},
                                   i == 0});
                          }
                          path.color = kAccent;
                          path.stroke_width = 2;
                          path.dash = {8, 5};
                          window.scene_builder().paint_path(std::move(path));
                      })
        .w(Fraction{1})
        .h(Pixels{60});
}

std::shared_ptr<const ui::ImageData> gradient_image() {
    auto image = std::make_shared<ui::ImageData>();
    image->width = 96;
    image->height = 64;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // Pixels go in row by row, four bytes each, 24576 bytes in all. The integer product
            // comes before the division, or each quotient would be 0: x = 95 gives 24225 / 96 =
            // 252, and y = 63 gives 251, both within a byte.
            const auto r = static_cast<uint8_t>(255 * x / image->width);
            const auto b = static_cast<uint8_t>(255 * y / image->height);
            image->pixels.insert(image->pixels.end(), {r, 120, b, 255});
        }
    }
    return image;
}

struct Gallery {
    // Made once with the entity and shared by pointer with the element of each render, so the
    // bytes are not rebuilt for every frame.
    std::shared_ptr<const std::vector<uint8_t>> icon =
        std::make_shared<const std::vector<uint8_t>>(kStarIcon.begin(), kStarIcon.end());
    std::shared_ptr<const ui::ImageData> image = gradient_image();

    AnyElement render(ui::Window&, ui::Context<Gallery>&) {
        // Text settings on the outer box reach the text below it unless a descendant sets its own,
        // as the heading and the card titles do. check takes the first card to be the paragraph,
        // so that one stays in front.
        return ui::div()
            .size_full()
            .flex_col()
            .gap(Pixels{18})
            .p(Pixels{24})
            .bg(kPage)
            .text_color(kInk)
            .font_family("DejaVu Sans")
            .text_size(Pixels{14})
            .line_height(Pixels{20})
            .child(ui::div()
                       .text_size(Pixels{24})
                       .line_height(Pixels{30})
                       .font_weight(700)
                       .child(ui::text("Element gallery")))
            .child(ui::div()
                       .flex_row()
                       .flex_wrap()
                       .gap(Pixels{18})
                       .child(card("Wrapped text").child(styled_paragraph()))
                       .child(card("Nested flex boxes").child(nested_boxes()))
                       .child(card("Icon and image")
                                  .child(ui::div()
                                             .flex_row()
                                             .items_center()
                                             .gap(Pixels{16})
                                             .child(ui::svg().source(icon).color(kIcon).size(
                                                 Pixels{48}))
                                             .child(ui::img(image).rounded(Pixels{8}))))
                       .child(card("Dashed border and path")
                                  .border_dashed()
                                  .border(Pixels{2})
                                  .border_color(kAccent)
                                  .child(dashed_path()))
                       .child(card("Opacity").opacity(0.5f).child(
                           ui::text("Half as strong as its neighbours."))));
    }
};

// The boxes painted in `color`, in painting order.
std::vector<ui::Bounds> boxes_of(const ui::Scene& scene, ui::Hsla color) {
    std::vector<ui::Bounds> found;
    for (const auto& primitive : scene.primitives) {
        const auto* quad = std::get_if<ui::Quad>(&primitive);
        // Colours are compared exactly, so callers must rebuild a colour by the same expression
        // that painted it.
        if (quad && quad->background == color) found.push_back(quad->bounds);
    }
    return found;
}

// Goes through the tests even after a failure and prints each one that fails; the result is the
// program's exit status.
int check(const ui::Scene& scene, const ui::ImageData& image) {
    int failures = 0;
    auto expect = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "gallery: %s\n", what);
            ++failures;
        }
    };
    expect(examples::same_color(examples::pixel_at(image, 4, 4), kPage),
           "the page is not behind the cards");
    const auto circles = boxes_of(scene, kAccent);
    expect(circles.size() == 1 && circles[0].size == ui::Size{60, 60}, "the circle is not 60 px");
    // expect only counts a failure and goes on, so an empty result has to be guarded before
    // indexing.
    if (!circles.empty()) {
        // Half of 60 on each axis. The corner pixel tested further down is 28 away from here on
        // both axes, about 39.6 in a straight line, so it is clear of the radius of 30.
        const ui::Point centre{circles[0].left() + 30, circles[0].top() + 30};
        expect(examples::same_color(examples::pixel_at(image, static_cast<int>(centre.x),
                                                       static_cast<int>(centre.y)),
                                    kAccent),
               "the circle is not painted at its box");
        // The corner of its box lies outside the circle.
        expect(
            !examples::same_color(examples::pixel_at(image, static_cast<int>(circles[0].left() + 2),
                                                     static_cast<int>(circles[0].top() + 2)),
                                  kAccent),
            "the circle has square corners");
    }
    // Three swatches share their row equally.
    std::vector<float> widths;
    // The same literals as in nested_boxes, in the same order; a swatch changed in one place only
    // would not be found.
    for (float lightness : {0.35f, 0.5f, 0.65f}) {
        for (const auto& box : boxes_of(scene, ui::hsla(kSwatch.h, kSwatch.s, lightness, 1)))
            widths.push_back(box.size.width);
    }
    expect(widths.size() == 3 && std::abs(widths[0] - widths[2]) < 0.5f && widths[0] > 60,
           "the swatches do not share their row");
    // The wrapped paragraph makes its card taller than the title and one line would.
    const auto cards = boxes_of(scene, kCard);
    // The faded card is looked up under its own colour, since its opacity of 0.5 is expected in
    // the painted background; the exact match on kCard therefore leaves it out of the four.
    expect(cards.size() == 4 && boxes_of(scene, kCard.opacity(0.5f)).size() == 1,
           "not four cards and a faded one");
    if (!cards.empty()) expect(cards[0].size.height > 140, "the paragraph did not wrap");
    size_t glyph_runs = 0, svgs = 0, paths = 0, images = 0, wavy = 0;
    for (const auto& primitive : scene.primitives) {
        glyph_runs += std::holds_alternative<ui::GlyphRun>(primitive);
        svgs += std::holds_alternative<ui::SvgPrimitive>(primitive);
        paths += std::holds_alternative<ui::PathPrimitive>(primitive);
        images += std::holds_alternative<ui::ImagePrimitive>(primitive);
        if (const auto* underline = std::get_if<ui::Underline>(&primitive)) wavy += underline->wavy;
    }
    expect(glyph_runs > 5, "too little text");
    // These counts are exact, so another icon, path, image or wavy underline in the gallery needs
    // them changed.
    expect(svgs == 1 && paths == 1 && images == 1 && wavy == 1,
           "the icon, path, image or wavy underline is missing");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument is either a mode or the output path itself; with none, the usage text is
    // printed and 2 returned, while 1 stands for failures.
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool checking = mode == "--check";
    const bool windowed = mode == "--window";
    const std::string path = checking && argc > 2 ? argv[2] : std::string(mode);
    if (path.empty() && !windowed) {
        std::fprintf(stderr, "usage: ui_gallery PATH.png | --check PATH.png | --window\n");
        return 2;
    }
    // Declared before app, which uses it, so that it is destroyed after app.
    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    ui::App app(*platform);
    // A window is opened in the offscreen modes as well, since the scene is read from it, but it
    // is not shown.
    const auto opened = examples::open_example_window(
        app, "gallery", "Element gallery", kSize, windowed, [](ui::Window& window, ui::App& cx) {
            window.set_root(
                cx.new_entity<Gallery>([](ui::Context<Gallery>&) { return Gallery{}; }));
        });
    if (!opened) return 1;
    if (windowed) {
        app.run();
        return 0;
    }
    ui::Window& window = *app.find_window(*opened);
    // The event loop does not run in these modes, so the frame is drawn by hand before the scene
    // is read.
    window.draw();
    // Glyph runs are drawn in the fonts the text system shaped them with.
    const auto* fonts = ui::backend_qt::glyph_fonts_of(*platform);
    if (auto written = ui::backend_qt::render_scene_png(window.scene(), kSize, 1, path, fonts);
        !written) {
        examples::report("gallery", ui::backend_qt::message(written.error()));
        return 1;
    }
    if (!checking) return 0;
    // The scene is rendered again, into memory, at scale 1, where a layout unit is one pixel, so
    // positions taken from the scene index the image directly.
    return check(window.scene(),
                 *ui::backend_qt::render_scene_pixels(window.scene(), kSize, 1, fonts));
}
