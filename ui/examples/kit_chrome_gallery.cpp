// Draws a window's chrome from the kit in the light and the dark theme: a title bar with its
// buttons over a resizable split whose left panel scrolls under a scrollbar, and links that open
// web addresses.
//
//   ui_kit_chrome_gallery light|dark PATH.png    renders one theme offscreen into PATH.png
//   ui_kit_chrome_gallery --check                 renders both, checks what they hold, exits 0
//   ui_kit_chrome_gallery --window                opens it in a window
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/backend_qt/qt_text_system.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"
#include "ui/kit/init.h"
#include "ui/kit/link.h"
#include "ui/kit/open_link.h"
#include "ui/kit/panel_group.h"
#include "ui/kit/scrollbar.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace {

using namespace std::chrono_literals;
using ui::AnyElement;

// Used for the window's bounds and for the picture, so a scene is rendered at the size it was laid
// out for.
constexpr ui::Size kSize{720, 420};

// Returns the column with its heading already in it; callers chain further children, which land
// below the heading, and can still style the column itself.
ui::Div section(std::string title, const ui::ThemeColors& colors) {
    return ui::div().flex_col().gap(ui::px(8)).child(ui::div()
                                                         .font_weight(600)
                                                         .text_color(colors.muted_foreground)
                                                         .child(ui::text(std::move(title))));
}

// The root view. Elements are rebuilt on each render, so what must last between frames, the
// split's sizes and the scroll position, is kept in the members.
struct Gallery {
    explicit Gallery(ui::App& app)
        : split(app.new_entity<ui::PanelGroupState>([](ui::Context<ui::PanelGroupState>&) {
              ui::PanelGroupState state(ui::Axis::horizontal);
              // The left panel stays between 160 and 420, the right one has at least 300 and no
              // upper limit. At the window's width of 720, a left panel at its maximum leaves the
              // right one exactly its minimum, leaving aside any room the divider takes.
              state.add_panel({.size = 260, .min = 160, .max = 420});
              state.add_panel({.size = 700, .min = 300, .max = std::nullopt});
              return state;
          })) {}

    ui::Entity<ui::PanelGroupState> split;
    // Shared by the scrolling div, the scrollbar and main, which sets its offset directly to show
    // the outline scrolled.
    ui::ScrollHandle outline_scroll;

    AnyElement outline(const ui::ThemeColors& colors) const {
        ui::Div lines = ui::div().flex_col().p(ui::px(12)).gap(ui::px(6));
        // Forty rows are enough to overflow: gaps and padding alone take 39 * 6 + 2 * 12 = 258
        // pixels of a window 420 high, before any text.
        for (int chapter = 1; chapter <= 40; ++chapter) {
            // The move only picks the builder's rvalue form. The child is added to lines itself
            // and the returned value is dropped, so lines stays usable for the next turn and is
            // given away after the loop.
            std::move(lines).child(ui::div()
                                       .text_color(colors.sidebar_foreground)
                                       .child(ui::text("Chapter " + std::to_string(chapter))));
        }
        // The scrollbar is a sibling of the scrolling div, not a child, so it stays in place while
        // the chapters move. Both are given the same handle, which ties the bar to the scroll
        // position.
        return AnyElement(ui::div()
                              .size_full()
                              .bg(colors.sidebar_background)
                              .child(ui::div()
                                         .id("outline")
                                         .size_full()
                                         .overflow_y_scroll()
                                         .track_scroll(outline_scroll)
                                         .child(std::move(lines)))
                              .child(ui::Scrollbar("outline-scrollbar", outline_scroll)));
    }

    static AnyElement details(const ui::ThemeColors& colors) {
        // The padding goes on the section's own column, so it insets the heading and the links
        // together.
        return AnyElement(section("Links", colors)
                              .p(ui::px(18))
                              .child(ui::Link("help", "Help pages")
                                         .on_click(ui::open_link("https://example.org/help")))
                              .child(ui::Link("mail", "Write to the author")
                                         .on_click(ui::open_link("mailto:writer@example.org"))));
    }

    // Reads the theme afresh on each call, which is why main can switch the mode and simply draw
    // again to get the new colours.
    AnyElement render(ui::Window&, ui::Context<Gallery>& cx) {
        ui::App& app = cx.app();
        const ui::Theme& theme = ui::theme(app);
        auto bar = ui::title_bar()
                       .leading(ui::icon_button("menu", ui::IconName::Menu))
                       .trailing(ui::Button("history")
                                     .label("History")
                                     .variant(ui::ButtonVariant::ghost)
                                     .size(ui::ButtonSize::small));
        // Children go in the order the panels were added to the split's state: the outline takes
        // the 260 panel, the details the 700 one.
        auto body = ui::ResizablePanelGroup(split)
                        .child(outline(theme.colors))
                        .child(details(theme.colors));
        // Font and text colour are set once on the outermost div for the content inside it. The
        // body grows to fill what the title bar leaves, and its zero minimum height lets it shrink
        // below its content, so the outline scrolls instead of pushing the page taller than the
        // window.
        return AnyElement(
            ui::div()
                .size_full()
                .flex_col()
                .bg(theme.colors.background)
                .text_color(theme.colors.foreground)
                .font_family(theme.font_family)
                .text_size(theme.font_size)
                .child(std::move(bar))
                .child(ui::div().flex_grow(1).min_h(ui::px(0)).child(std::move(body))));
    }
};

// Returns 1 for a failed theme and 0 otherwise, so main can add up the results.
int check(const ui::Scene& scene, std::string_view theme) {
    size_t svgs = 0, glyph_runs = 0;
    for (const auto& primitive : scene.primitives) {
        // Each test yields 0 or 1, so primitives of other kinds add nothing. The icon count must
        // match exactly, while text has only a lower bound of 20, so the result does not hang on
        // how many of the 40 chapters the scene holds.
        svgs += std::holds_alternative<ui::SvgPrimitive>(primitive);
        glyph_runs += std::holds_alternative<ui::GlyphRun>(primitive);
    }
    // The menu button's icon, the outline's chapters, the title and the links.
    if (svgs != 1 || glyph_runs < 20) {
        std::fprintf(stderr, "kit gallery (%.*s): %zu icons and %zu texts\n",
                     static_cast<int>(theme.size()), theme.data(), svgs, glyph_runs);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool checking = mode == "--check";
    const bool windowed = mode == "--window";
    // A theme name needs a path after it. Passing this test is what makes argv[2] valid where the
    // picture is written. Wrong usage exits with 2, later failures with 1.
    if (!checking && !windowed && (argc < 3 || (mode != "light" && mode != "dark"))) {
        std::fprintf(stderr,
                     "usage: ui_kit_chrome_gallery light|dark PATH.png | --check | --window\n");
        return 2;
    }
    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    ui::App app(*platform);
    // Comes before the window opens, since the gallery's render reads the theme from the app.
    ui::init(app);
    // The offscreen modes open a window too, without showing it, because layout and the scene come
    // from the window.
    auto opened = app.open_window(ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, kSize},
                                                    .title = "Chapter One.penloft",
                                                    .app_id = "penloft",
                                                    .show = windowed,
                                                    .focus = windowed},
                                  [](ui::Window& window, ui::App& cx) {
                                      // Gallery's constructor needs the app to create the split's
                                      // entity, so the builder captures it by reference.
                                      window.set_root(cx.new_entity<Gallery>(
                                          [&cx](ui::Context<Gallery>&) { return Gallery(cx); }));
                                      window.set_edited(true);
                                      window.set_close_guard([](ui::Window&, ui::App& closing) {
                                          closing.quit();
                                          return true;
                                      });
                                  });
    if (!opened) {
        const std::string_view text = ui::message(opened.error());
        std::fprintf(stderr, "kit gallery: %.*s\n", static_cast<int>(text.size()), text.data());
        return 1;
    }
    // Only this mode runs the event loop; the others call draw themselves and leave without it.
    if (windowed) {
        app.run();
        return 0;
    }
    // Borrowed from the platform, which outlives its use here. The cast gives null when the text
    // system is of another type.
    const auto* fonts = dynamic_cast<ui::backend_qt::QtTextSystem*>(&platform->text_system());
    ui::Window& window = *app.find_window(*opened);
    int failures = 0;
    // With --check both themes are drawn in the same window; with a theme name the other one is
    // skipped before anything is switched or drawn.
    for (std::string_view theme : {std::string_view("light"), std::string_view("dark")}) {
        if (!checking && theme != mode) continue;
        ui::switch_theme_mode(app, theme == "dark" ? ui::ThemeMode::dark : ui::ThemeMode::light);
        // The first frame measures the split and the scrolled outline; the second shows them.
        window.draw();
        // A negative offset moves the content up: at -180 the outline's first 180 pixels lie above
        // the visible area.
        window.root<Gallery>()->update(app, [](Gallery& gallery, ui::Context<Gallery>&) {
            gallery.outline_scroll.set_offset({0, -180});
        });
        window.draw();
        // Leaves the loop body before the picture is written, as --check is accepted without a
        // path in argv[2].
        if (checking) {
            failures += check(window.scene(), theme);
            continue;
        }
        // At scale 1 the picture is 720 by 420 pixels. A failed write ends the program at once
        // with 1.
        if (auto written =
                ui::backend_qt::render_scene_png(window.scene(), kSize, 1, argv[2], fonts);
            !written) {
            const std::string_view text = ui::backend_qt::message(written.error());
            std::fprintf(stderr, "kit gallery: %.*s\n", static_cast<int>(text.size()), text.data());
            return 1;
        }
    }
    // Only check adds to the count, so it is still 0 after a picture has been written.
    return failures == 0 ? 0 : 1;
}
