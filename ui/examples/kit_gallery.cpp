// Draws the component kit in the light and the dark theme: buttons, toggles, key caps, a
// tooltip, inputs, a searchable list, a select, a popup menu, a dialog, an alert, a progress bar,
// a link, resizable panels and a title bar.
//
//   ui_kit_gallery DIR            renders DIR/ui-kit-light.png and DIR/ui-kit-dark.png offscreen
//   ui_kit_gallery --check DIR    renders them and checks each picture's colours and parts
//   ui_kit_gallery --window [REPORT]
//                                 opens the gallery in a window, in the light theme; given a
//                                 REPORT file, keeps in it where the search input and the Edit
//                                 button are, the search input's text and whether the menu is
//                                 open (for the test that drives the window with real input)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/core/app.h"
#include "ui/element/canvas.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/examples/example_window.h"
#include "ui/examples/pixel_check.h"
#include "ui/examples/state_report.h"
#include "ui/kit/alert.h"
#include "ui/kit/button.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/dialog.h"
#include "ui/kit/init.h"
#include "ui/kit/input.h"
#include "ui/kit/kbd.h"
#include "ui/kit/link.h"
#include "ui/kit/list.h"
#include "ui/kit/panel_group.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/progress_bar.h"
#include "ui/kit/root.h"
#include "ui/kit/select.h"
#include "ui/kit/string_list.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/kit/tooltip.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace {

using ui::AnyElement;
using ui::Pixels;

constexpr ui::Size kSize{960, 614};

struct Copy : ui::ActionOf<Copy> {
    static constexpr std::string_view kName = "kit_gallery::Copy";
    bool operator==(const Copy&) const = default;
};
struct Paste : ui::ActionOf<Paste> {
    static constexpr std::string_view kName = "kit_gallery::Paste";
    bool operator==(const Paste&) const = default;
};

ui::Div section(std::string title) {
    return ui::div()
        .flex_col()
        .gap(Pixels{10})
        .child(ui::div().font_weight(600).whitespace_nowrap().child(ui::text(std::move(title))));
}

// A box over the whole of its parent that tells `report` where the parent lies.
AnyElement locator(const std::shared_ptr<examples::StateReport>& report, std::string name) {
    return AnyElement(
        ui::canvas(
            [report, name = std::move(name)](ui::Bounds bounds, ui::Window&, ui::App&) {
                report->set_centre(name, bounds);
                return std::any();
            },
            nullptr)
            .absolute(Pixels{0}, Pixels{0})
            .size_full());
}

// `element`, and when there is a report, a locator of it under `name`.
AnyElement located(AnyElement element, const std::shared_ptr<examples::StateReport>& report,
                   std::string name) {
    if (!report) return element;
    return AnyElement(
        ui::div()
            .with_style([](ui::Style& style) { style.position = ui::Position::Relative; })
            .child(std::move(element))
            .child(locator(report, std::move(name))));
}

class Gallery {
public:
    Gallery(ui::App& app, std::shared_ptr<examples::StateReport> report)
        : report_(std::move(report)),
          name_(app.new_entity<ui::InputState>([](ui::Context<ui::InputState>& cx) {
              ui::InputState input;
              input.set_text("Orchard draft \xE2\x80\x94 t\xC3\xAAte-\xC3\xA0-t\xC3\xAAte", cx);
              return input;
          })),
          empty_(app.new_entity<ui::InputState>([](ui::Context<ui::InputState>&) {
              ui::InputState input;
              input.set_placeholder("Find in document");
              return input;
          })),
          list_(
              ui::List::make(app, std::make_unique<ui::StringListDelegate>(std::vector<std::string>{
                                      "First frost", "Orchard", "Harvest notes", "Winter"}))),
          font_(ui::SelectState::make(app, {"Serif", "Sans", "Mono"}, 0)),
          panels_(app.new_entity<ui::PanelGroupState>([](ui::Context<ui::PanelGroupState>&) {
              ui::PanelGroupState state(ui::Axis::horizontal);
              state.add_panel({.size = 80, .min = 40, .max = std::nullopt});
              state.add_panel({.size = std::nullopt, .min = 40, .max = std::nullopt});
              state.add_panel({.size = 80, .min = 40, .max = std::nullopt});
              return state;
          })) {
        list_.update(app, [](ui::List& list, ui::Context<ui::List>&) {
            list.delegate().set_selected_index(1);
            list.set_max_height(140);
        });
    }

    AnyElement render(ui::Window&, ui::Context<Gallery>& cx) {
        ui::App& app = cx.app();
        const bool menu_open = menu_ && !menu_->read(app).is_dismissed();
        auto open_menu = [self = cx.weak_entity()](ui::Window& w, ui::App& a) {
            (void)self.update(a, [&](Gallery& shown, ui::Context<Gallery>& gallery_cx) {
                shown.make_menu(w, gallery_cx.app());
                gallery_cx.notify();
            });
        };
        const ui::ThemeColors& colors = ui::theme(app).colors;
        auto panel = [&colors](std::string name, ui::Hsla fill) {
            return AnyElement(ui::div()
                                  .size_full()
                                  .p(Pixels{8})
                                  .bg(fill)
                                  .text_color(colors.muted_foreground)
                                  .whitespace_nowrap()
                                  .child(ui::text(std::move(name))));
        };
        const ui::DialogSlot slot{.id = 0,
                                  .focus = ui::FocusHandle::create(),
                                  .cancel_focus = ui::FocusHandle::create(),
                                  .confirm_focus = ui::FocusHandle::create(),
                                  .close_focus = ui::FocusHandle::create()};
        return AnyElement(
            ui::div()
                .size_full()
                .flex_col()
                .child(reporter(cx.app(), menu_open))
                .child(ui::TitleBar("Kit gallery")
                           .left(AnyElement(ui::icon_button("panes", ui::IconName::Menu)))
                           .child(AnyElement(ui::div()
                                                 .text_color(colors.muted_foreground)
                                                 .child(ui::text("Orchard draft, 1,204 words"))))
                           .right(AnyElement(
                               ui::Button("share").label("Share").size(ui::ButtonSize::small))))
                .child(
                    ui::div()
                        .flex_grow()
                        .flex_row()
                        .gap(Pixels{24})
                        .p(Pixels{24})
                        .track_focus(editor_)
                        .key_context(ui::KeyContext("Editor"))
                        .child(
                            ui::div()
                                .flex_col()
                                .gap(Pixels{22})
                                .w(Pixels{300})
                                .child(
                                    section("Buttons")
                                        .child(
                                            ui::div()
                                                .flex_row()
                                                .gap(Pixels{8})
                                                .child(ui::Button("primary").label("Save").variant(
                                                    ui::ButtonVariant::primary))
                                                .child(ui::Button("secondary").label("Cancel"))
                                                .child(ui::Button("danger").label("Delete").variant(
                                                    ui::ButtonVariant::danger)))
                                        .child(
                                            ui::div()
                                                .flex_row()
                                                .items_center()
                                                .gap(Pixels{8})
                                                .child(ui::Button("badge")
                                                           .label("Find")
                                                           .icon(ui::IconName::Search)
                                                           .key_badge("Ctrl+F"))
                                                .child(ui::Button("off")
                                                           .label("Disabled")
                                                           .disabled(true))
                                                .child(ui::icon_button("add", ui::IconName::Plus))
                                                .child(ui::icon_button("menu", ui::IconName::Menu)
                                                           .selected(true))
                                                .child(
                                                    ui::icon_button("close", ui::IconName::Close))))
                                .child(section("Toggles")
                                           .child(ui::Checkbox("spelling")
                                                      .label("Check spelling")
                                                      .checked(true))
                                           .child(ui::Checkbox("marks").label("Show marks"))
                                           .child(ui::Switch("outline")
                                                      .label("Outline pane")
                                                      .checked(true))
                                           .child(ui::Switch("history").label("History pane")))
                                .child(section("Keys and tooltip")
                                           .child(ui::div()
                                                      .flex_row()
                                                      .gap(Pixels{6})
                                                      .child(ui::Kbd(*ui::Keystroke::parse(
                                                          "secondary-shift-s")))
                                                      .child(ui::Kbd(
                                                          *ui::Keystroke::parse("alt-escape"))))
                                           .child(ui::div().flex_row().child(
                                               ui::Tooltip("Add Take")
                                                   .key_hint("Ctrl+Enter")
                                                   .detail("A new take of the paragraph"))))
                                .child(section("Inputs")
                                           .child(ui::Input(name_))
                                           .child(located(AnyElement(ui::Input(empty_).prefix(
                                                              ui::IconName::Search)),
                                                          report_, "search_at"))))
                        .child(
                            ui::div()
                                .flex_col()
                                .gap(Pixels{22})
                                .w(Pixels{250})
                                .child(section("Searchable list")
                                           .child(ui::div()
                                                      .rounded(Pixels{6})
                                                      .border(Pixels{1})
                                                      .border_color(ui::theme(app).colors.border)
                                                      .child(AnyElement(list_))))
                                .child(section("Select").child(ui::Select("font", font_)))
                                .child(section("Popup menu")
                                           .child(ui::div().flex_row().child(
                                               located(AnyElement(ui::Button("edit-menu")
                                                                      .label("Edit")
                                                                      .size(ui::ButtonSize::small)
                                                                      .on_click(open_menu)),
                                                       report_, "edit_at")))
                                           .child(menu_open ? AnyElement(ui::div().flex_row().child(
                                                                  AnyElement(*menu_)))
                                                            : AnyElement(ui::div()))))
                        .child(
                            ui::div()
                                .flex_col()
                                .gap(Pixels{22})
                                .w(Pixels{300})
                                .child(section("Dialog").child(
                                    ui::Dialog(slot)
                                        .title("Name Take")
                                        .width(Pixels{300})
                                        .child(AnyElement(
                                            ui::text("The name shows in the take stack.")))
                                        .child(AnyElement(ui::Input(name_)))
                                        .child(AnyElement(ui::Checkbox("all")
                                                              .label("Name every take")
                                                              .checked(true)))
                                        .cancel("Cancel")
                                        .confirm("Rename", nullptr)))
                                .child(section("Alert, progress and link")
                                           .child(ui::Alert(
                                                      "The settings file has an error on line 4.")
                                                      .title("Settings not applied")
                                                      .variant(ui::AlertVariant::warning))
                                           .child(ui::ProgressBar(62))
                                           .child(ui::div().flex_row().child(
                                               ui::Link("help", "Open the writing guide"))))
                                .child(
                                    section("Resizable panels")
                                        .child(
                                            ui::div()
                                                .h(Pixels{70})
                                                .child(ui::ResizablePanelGroup(panels_)
                                                           .child(panel("Outline",
                                                                        colors.sidebar_background))
                                                           .child(panel("Draft", colors.background))
                                                           .child(panel(
                                                               "History",
                                                               colors.sidebar_background))))))));
    }

    // Writes the report once the frame is laid out and the locators know where they are: all of
    // a frame prepaints before any of it paints.
    AnyElement reporter(ui::App& app, bool menu_open) {
        if (!report_) return AnyElement(ui::div());
        return AnyElement(
            ui::canvas(nullptr, [report = report_, search = empty_.read(app).text(), menu_open](
                                    ui::Bounds, std::any&, ui::Window&, ui::App&) {
                report->set("search", search);
                report->set("menu", menu_open ? "open" : "closed");
                report->write_if_changed();
            }).absolute(Pixels{0}, Pixels{0}));
    }

    // Shows an open menu; made between frames, when the window knows where its keys are bound.
    void make_menu(ui::Window& window, ui::App& app) {
        menu_ = ui::PopupMenu::make(window, app, [this](ui::PopupMenu menu, ui::Window&, ui::App&) {
            return std::move(menu)
                .action_context(editor_)
                .entry("Copy", Copy{})
                .entry("Paste", Paste{})
                .separator()
                .disabled_entry("No Guesses Found")
                .entry("Select All", [](ui::Window&, ui::App&) {});
        });
        menu_->update(app, [](ui::PopupMenu& menu, ui::Context<ui::PopupMenu>& menu_cx) {
            menu.move_highlight(1, menu_cx);
            menu.move_highlight(1, menu_cx);
        });
    }

private:
    std::shared_ptr<examples::StateReport> report_;
    ui::Entity<ui::InputState> name_;
    ui::Entity<ui::InputState> empty_;
    ui::Entity<ui::List> list_;
    ui::Entity<ui::SelectState> font_;
    ui::Entity<ui::PanelGroupState> panels_;
    std::optional<ui::Entity<ui::PopupMenu>> menu_;
    ui::FocusHandle editor_ = ui::FocusHandle::create();
};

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
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool checking = mode == "--check";
    const bool windowed = mode == "--window";
    const std::string dir = checking && argc > 2 ? argv[2] : std::string(mode);
    if (dir.empty() && !windowed) {
        std::fprintf(stderr, "usage: ui_kit_gallery DIR | --check DIR | --window [REPORT]\n");
        return 2;
    }
    std::shared_ptr<examples::StateReport> report;
    if (windowed && argc > 2) report = std::make_shared<examples::StateReport>(argv[2]);
    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    ui::App app(*platform);
    ui::init(app);
    app.bind_keys({*ui::KeyBinding::make("secondary-c", std::make_unique<Copy>(), "Editor"),
                   *ui::KeyBinding::make("secondary-v", std::make_unique<Paste>(), "Editor")});
    std::optional<ui::Entity<Gallery>> gallery;
    const auto opened = examples::open_example_window(
        app, "kit gallery", "Kit gallery", kSize, windowed,
        [&gallery, &report](ui::Window& window, ui::App& cx) {
            gallery = cx.new_entity<Gallery>(
                [&report](ui::Context<Gallery>& g) { return Gallery(g.app(), report); });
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
    gallery->update(app, [&](Gallery& shown, ui::Context<Gallery>& cx) {
        shown.make_menu(window, cx.app());
        cx.notify();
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
        if (auto written = ui::backend_qt::render_scene_png(window.scene(), kSize, 1, path, fonts);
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
