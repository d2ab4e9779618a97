// Draws the component kit in the light and the dark theme: buttons, toggles, key caps, a
// tooltip, inputs, a searchable list, a select, a popup menu with a submenu, a dialog, an alert,
// a progress bar, a link, resizable panels, a menu bar, a tree list, the icon set and a title bar.
//
//   ui_kit_gallery DIR [SCALE]    renders DIR/ui-kit-light.png and DIR/ui-kit-dark.png offscreen,
//                                 at SCALE device pixels a pixel (1 unless given)
//   ui_kit_gallery --check DIR    renders them and checks each picture's colours and parts
//   ui_kit_gallery --window [REPORT]
//                                 opens the gallery in a window, in the light theme; given a
//                                 REPORT file, keeps in it where the search input and the Edit
//                                 button are, the search input's text and whether the menu is
//                                 open (for the test that drives the window with real input)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/core/app.h"
#include "ui/examples/example_window.h"
#include "ui/examples/kit_gallery_view.h"
#include "ui/examples/pixel_check.h"
#include "ui/examples/state_report.h"
#include "ui/kit/icons.h"
#include "ui/kit/init.h"
#include "ui/kit/root.h"
#include "ui/kit/theme.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace {

constexpr ui::Size kSize = examples::kKitGallerySize;

int check(const ui::Scene& scene, const ui::ImageData& image, const ui::Theme& theme) {
    int failures = 0;
    auto expect = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "kit gallery: %s\n", what);
            ++failures;
        }
    };
    expect(examples::same_color(examples::pixel_at(image, 4, 60), theme.colors.background),
           "the page is not in the theme's background");
    expect(
        examples::same_color(examples::pixel_at(image, 200, 4), theme.colors.title_bar_background),
        "the title bar is not in its colours");
    size_t glyph_runs = 0, icons = 0, accent = 0, primary = 0;
    for (const auto& primitive : scene.primitives) {
        glyph_runs += std::holds_alternative<ui::GlyphRun>(primitive);
        icons += std::holds_alternative<ui::SvgPrimitive>(primitive);
        if (const auto* quad = std::get_if<ui::Quad>(&primitive)) {
            accent += quad->background == theme.colors.accent;
            primary += quad->background == theme.colors.primary_background;
        }
    }
    expect(glyph_runs > 40, "too little text");
    expect(icons >= 8, "icons are missing");
    expect(accent >= 1, "no switch is on");
    expect(primary >= 3, "the primary buttons and the ticked boxes are missing");
    expect(icons >= 8 + ui::all_icons().size(), "the icon set is not all shown");
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool checking = mode == "--check";
    const bool windowed = mode == "--window";
    const std::string dir = checking && argc > 2 ? argv[2] : std::string(mode);
    const float scale = !checking && !windowed && argc > 2 ? std::strtof(argv[2], nullptr) : 1.0f;
    if (dir.empty() && !windowed) {
        std::fprintf(stderr,
                     "usage: ui_kit_gallery DIR [SCALE] | --check DIR | --window [REPORT]\n");
        return 2;
    }
    std::shared_ptr<examples::StateReport> report;
    if (windowed && argc > 2) report = std::make_shared<examples::StateReport>(argv[2]);
    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    ui::App app(*platform);
    ui::init(app);
    examples::bind_kit_gallery_keys(app);
    std::optional<ui::Entity<examples::KitGallery>> gallery;
    const auto opened = examples::open_example_window(
        app, "kit gallery", "Kit gallery", kSize, windowed,
        [&gallery, &report](ui::Window& window, ui::App& cx) {
            gallery = cx.new_entity<examples::KitGallery>(
                [&report](ui::Context<examples::KitGallery>& g) {
                    return examples::KitGallery(g.app(), report);
                });
            window.set_root(ui::Root::wrap(cx, *gallery));
        });
    if (!opened) return 1;
    if (windowed) {
        app.run();
        return 0;
    }
    ui::Window& window = *app.find_window(*opened);
    window.set_edited(true);
    window.draw();
    gallery->update(app, [&](examples::KitGallery& shown, ui::Context<examples::KitGallery>& cx) {
        shown.show_menu(window, cx);
    });
    const auto* fonts = ui::backend_qt::glyph_fonts_of(*platform);
    int failures = 0;
    for (ui::ThemeMode mode_to_draw : {ui::ThemeMode::light, ui::ThemeMode::dark}) {
        ui::switch_theme_mode(app, mode_to_draw);
        window.draw();
        // Colours that follow the theme move there over a short transition: let them arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        window.draw();
        const std::string path =
            dir + (mode_to_draw == ui::ThemeMode::dark ? "/ui-kit-dark.png" : "/ui-kit-light.png");
        if (auto written = ui::backend_qt::render_scene_png(window.scene(), kSize, scale, path, fonts);
            !written) {
            examples::report("kit gallery", ui::backend_qt::message(written.error()));
            return 1;
        }
        if (checking) {
            failures += check(window.scene(),
                              *ui::backend_qt::render_scene_pixels(window.scene(), kSize, 1, fonts),
                              ui::theme(app));
        }
    }
    return failures == 0 ? 0 : 1;
}
