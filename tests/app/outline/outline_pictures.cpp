// The outline pane in a window of its own over a small document, on the Qt platform: drawn in
// the light and the dark theme and checked at chosen pixels, or shown for a drag with real
// input.
//
//   outline_pictures [--check] DIR     writes DIR/outline-light.png and DIR/outline-dark.png
//   outline_pictures --window REPORT   shows the pane; REPORT gets the rows' centres and the
//                                      document's headings in order, whenever they change
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "penloft/app/outline/outline.h"
#include "penloft/app/startup/theme.h"
#include "penloft/core/model/tree_queries.h"
#include "tests/core/doc_builders.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/examples/example_window.h"
#include "ui/examples/pixel_check.h"
#include "ui/examples/state_report.h"
#include "ui/kit/init.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace {

namespace fs = std::filesystem;
using namespace penloft;
using namespace penloft::core::test;
using app::outline::Outline;

int failures = 0;

void expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "outline pictures: %s\n", what.c_str());
    ++failures;
}

core::Document drawn_document() {
    return document(
        seq(1, {section(2, 1), text(3, "Arrival"),                                          //
                para(4), text(5, "We came by night, when the harbour lights were out and the "
                                 "boats knocked against the quay in a wind off the sea."),  //
                section(6, 2), text(7, "The harbour"),                                      //
                para(8), text(9, "Boats "), alt(10, {text(11, "rocked"), text(12, "swayed")}),
                item(13, false, 1), text(14, "rope"),  //
                item(15, false, 2), text(16, "knots"), //
                item(17, true, 1), text(18, "nets"),   //
                para(19), text(20, ""),                //
                section(21, 1), text(22, "Departure")}));
}

std::string row(const char* prefix, uint64_t n) { return prefix + id(n).to_string(); }

// The window's root: the pane, and the report of what it shows.
struct OutlineWindow {
    ui::Entity<Outline> pane;
    ui::Entity<canvas::document::DocumentView> view;
    std::shared_ptr<examples::StateReport> report;

    ui::AnyElement render(ui::Window& window, ui::Context<OutlineWindow>& cx) {
        if (report) {
            const Outline& outline = pane.read(cx.app());
            // The rows' places are known once the tree has been laid out.
            if (outline.tree().read(cx.app()).list_area().size.width <= 0) window.refresh();
            for (const auto& id : outline.shown_row_ids()) {
                if (const auto place = outline.row_place(id.view(), cx.app())) {
                    report->set_centre("row " + id.str(), *place);
                }
            }
            std::string headings;
            for (const auto& entry : *outline.rows()) {
                if (!entry.kind.is<app::outline::EntryKind::Heading>()) continue;
                headings += (headings.empty() ? "" : " ") + entry.text.str();
            }
            report->set("headings", headings);
            report->write_if_changed();
        }
        return ui::AnyElement(pane);
    }
};

ui::Entity<OutlineWindow> make_root(ui::App& app, std::shared_ptr<examples::StateReport> report) {
    const core::Document document = drawn_document();
    auto view = app.new_entity<canvas::document::DocumentView>(
        [&](ui::Context<canvas::document::DocumentView>& cx) {
            return canvas::document::DocumentView(core::Session::from_document(document),
                                                  canvas::ElementStyle(), cx);
        });
    auto pane = Outline::create(view, document, app);
    return app.new_entity<OutlineWindow>([&](ui::Context<OutlineWindow>& cx) {
        cx.observe(pane, [](OutlineWindow&, const auto&, ui::Context<OutlineWindow>& c) {
            c.notify();
        }).detach();
        return OutlineWindow{pane, view, std::move(report)};
    });
}

ui::ImageData picture(ui::Window& window, ui::Platform& platform, const fs::path& path) {
    window.draw();
    ui::backend_qt::process_events_for(std::chrono::milliseconds(100));
    window.draw();
    const auto* fonts = ui::backend_qt::glyph_fonts_of(platform);
    const ui::Size size = window.viewport_size();
    auto written = ui::backend_qt::render_scene_png(window.scene(), size, 1, path.string(), fonts);
    expect(written.has_value(), "could not write " + path.string());
    return ui::backend_qt::render_scene_pixels(window.scene(), size, 1, fonts).value_or(ui::ImageData{});
}

// How many pixels of the box differ clearly from `background`.
int inked(const ui::ImageData& image, int left, int top, int right, int bottom, ui::Hsla background) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) count += !examples::same_color(examples::pixel_at(image, x, y), background);
    }
    return count;
}

void check(const ui::ImageData& image, ui::App& app, const std::string& name) {
    const ui::Theme& theme = ui::theme(app);
    const ui::Hsla background = theme.colors.sidebar_background;
    // Rows are 33 px: 0 "Arrival", 1 the long paragraph, 2 "The harbour", 3 the paragraph with
    // the caret and the choice point, ..., 13 an empty paragraph, 14 "Departure".
    auto row_y = [](int row, int within) { return 33 * row + within; };
    expect(examples::same_color(examples::pixel_at(image, 355, 470), background),
           name + ": the pane is not in the panel background");
    expect(inked(image, 36, row_y(0, 1), 200, row_y(1, 0), background) > 40,
           name + ": the first row shows no text");
    // A top-level row after the first has a separator at its top edge; nested rows do not.
    expect(!examples::same_color(examples::pixel_at(image, 300, row_y(14, 0)), background),
           name + ": no separator above \"Departure\"");
    expect(examples::same_color(examples::pixel_at(image, 300, row_y(1, 0)), background),
           name + ": a nested row has a visible separator");
    // Depth-1 rows have a branch line at x 20; depth-2 rows a second one at 44.
    expect(!examples::same_color(examples::pixel_at(image, 20, row_y(1, 16)), background),
           name + ": no branch line beside a nested row");
    expect(!examples::same_color(examples::pixel_at(image, 44, row_y(3, 16)), background),
           name + ": no second branch line beside a row at depth 2");
    // The caret's row has a faint band across; the row above it does not.
    expect(!examples::same_color(examples::pixel_at(image, 340, row_y(3, 16)), background),
           name + ": the caret row has no band");
    expect(examples::same_color(examples::pixel_at(image, 340, row_y(2, 16)), background),
           name + ": a row without the caret has a band");
    // The long paragraph is cut with "…" within the row's right padding of 16 px.
    expect(inked(image, 345, row_y(1, 1), 360, row_y(2, 0), background) == 0,
           name + ": the long row runs to the pane's edge");
    // The empty paragraph says so.
    expect(inked(image, 84, row_y(13, 1), 140, row_y(14, 0), background) > 20,
           name + ": the empty paragraph shows nothing");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool windowed = mode == "--window";
    const bool checking = mode == "--check";
    const std::string target = argc > ((windowed || checking) ? 2 : 1)
                                   ? argv[(windowed || checking) ? 2 : 1]
                                   : std::string();
    if (target.empty()) {
        std::fprintf(stderr, "usage: outline_pictures [--check] DIR | --window REPORT\n");
        return 2;
    }
    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    ui::App app(*platform);
    ui::init(app);
    ui::switch_theme_mode(app, ui::ThemeMode::light);
    ui::update_theme(app, app::startup::theme::customise);
    std::shared_ptr<examples::StateReport> report;
    if (windowed) report = std::make_shared<examples::StateReport>(target);
    auto root = make_root(app, report);
    const auto opened = examples::open_example_window(
        app, "outline pictures", "Outline", {360, windowed ? 560.0f : 480.0f}, windowed,
        [&](ui::Window& window, ui::App&) { window.set_root(root); });
    if (!opened) return 1;
    if (windowed) {
        app.run();
        return 0;
    }

    ui::Window& window = *app.find_window(*opened);
    const fs::path out(target);
    fs::create_directories(out);
    const auto pane = root.read(app).pane;
    const auto view = root.read(app).view;
    // The caret in the paragraph that holds the choice point; its takes shown.
    view.update(app, [](canvas::document::DocumentView& v, auto& cx) { v.move_caret_to_node(id(9), cx); });
    pane.update(app, [](Outline& outline, auto& cx) {
        outline.set_open(row("variant-", 10), true, cx);
        outline.set_open(row("block-", 9), true, cx);
    });
    for (const bool dark : {false, true}) {
        ui::switch_theme_mode(app, dark ? ui::ThemeMode::dark : ui::ThemeMode::light);
        ui::update_theme(app, app::startup::theme::customise);
        const std::string name = dark ? "outline-dark" : "outline-light";
        const ui::ImageData image = picture(window, *platform, out / (name + ".png"));
        expect(image.width == 360 && image.height == 480, name + ": the picture has the wrong size");
        check(image, app, name);
    }
    if (failures == 0) std::printf("outline pictures: checked, in %s\n", out.c_str());
    return checking && failures > 0 ? 1 : 0;
}
