// The history pane drawn on the Qt platform, offscreen, in the light and the dark appearance:
// checked at chosen pixels and written as PNG files beside the test program.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/picture_path.h"
#include "penloft/app/history_pane/history_pane.h"
#include "tests/app/history_pane/history_fixture.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/examples/pixel_check.h"
#include "ui/kit/init.h"
#include "ui/kit/theme.h"

namespace penloft::app::history_pane::testing {
namespace PENLOFT_FILE_LOCAL {

class HistoryPanePictureTest : public ::testing::TestWithParam<ui::ThemeMode> {
protected:
    void SetUp() override {
        static char program_name[] = "app_tests";
        static char* arguments[] = {program_name, nullptr};
        static int argument_count = 1;
        platform_ = ui::backend_qt::make_qt_platform(argument_count, arguments, {});
        app_ = std::make_unique<ui::App>(*platform_);
        ui::init(*app_);
        ui::switch_theme_mode(*app_, GetParam());
        pane_ = HistoryPane::create(*app_);
        auto opened = app_->open_window(
            ui::WindowOptions{.bounds = ui::Bounds{{}, {640, 260}}, .title = "History", .app_id = "penloft",
                              .show = false, .focus = false},
            [this](ui::Window& window, ui::App&) { window.set_root(*pane_); });
        ASSERT_TRUE(opened.has_value());
        window_ = *opened;
    }
    void TearDown() override {
        pane_.reset();
        app_.reset();
        platform_.reset();
    }

    std::unique_ptr<ui::Platform> platform_;
    std::unique_ptr<ui::App> app_;
    std::optional<ui::Entity<HistoryPane>> pane_;
    ui::WindowId window_;
};

TEST_P(HistoryPanePictureTest, ThePaneShowsItsPathsRingsAndTheMarkersPill) {
    const bool dark = GetParam() == ui::ThemeMode::dark;
    ui::Window& window = *app_->find_window(window_);
    pane_->update(*app_, [&](HistoryPane& p, auto& cx) { p.receive_history(three_paths(), cx); });
    window.draw();
    // The marker on "Draft", so that its pill shows the name.
    pane_->update(*app_, [&](HistoryPane& p, auto& cx) {
        p.place_marker({0, 1}, cx);
        p.run_band_command(BandCommand::Centre, cx);
    });
    window.draw();
    window.draw();
    const DrawnGraph graph = pane_->read(*app_).map_snapshot();
    ASSERT_TRUE(graph.marker_pill && graph.marker_ring);

    const ui::Size size = window.viewport_size();
    const auto* fonts = ui::backend_qt::glyph_fonts_of(*platform_);
    const auto name = std::string("history-pane-") + (dark ? "dark" : "light") + ".png";
    ASSERT_TRUE(ui::backend_qt::render_scene_png(window.scene(), size, 1,
                                                 penloft::test_pictures::picture_path(name).string(),
                                                 fonts)
                    .has_value());
    const auto image = ui::backend_qt::render_scene_pixels(window.scene(), size, 1, fonts);
    ASSERT_TRUE(image);

    const ui::Theme& theme = ui::theme(*app_);
    const GraphLook look = GraphLook::make(dark, theme.colors.foreground, theme.colors.background);
    const ui::Point origin = graph.bounds.origin;
    auto pixel = [&](float x, float y) {
        return examples::pixel_at(*image, static_cast<int>(origin.x + x),
                                  static_cast<int>(origin.y + y));
    };
    // The paper under the graph's last row; the marker's dot in ink; the checkpoints' rings
    // with paper inside, bordered in ink on the main path and in the path colour on the others.
    EXPECT_TRUE(examples::same_color(pixel(2, graph.bounds.size.height - 2), look.paper));
    EXPECT_TRUE(examples::same_color(pixel(graph.marker_ring->x, graph.marker_ring->y), look.ink));
    bool saw_main = false;
    bool saw_path = false;
    for (const DrawnRing& ring : graph.rings) {
        // The marker's own ring covers the ring under it.
        if (ring.filled || (ring.x == graph.marker_ring->x && ring.y == graph.marker_ring->y)) {
            continue;
        }
        EXPECT_TRUE(examples::same_color(pixel(ring.x, ring.y), look.paper));
        const bool main = ring.path == pid(1);
        (main ? saw_main : saw_path) = true;
        EXPECT_TRUE(examples::same_color(pixel(ring.x + 4.2F, ring.y), ring.colour))
            << "the border of the ring at " << ring.x;
    }
    EXPECT_TRUE(saw_main && saw_path);
    // The pill stands above the marker, paper inside.
    const MarkerPill& pill = *graph.marker_pill;
    EXPECT_EQ(pill.line1, "Draft");
    EXPECT_TRUE(pill.above);
    EXPECT_LT(pill.y + pill.height, graph.marker_ring->y);
    EXPECT_TRUE(examples::same_color(pixel(pill.x + 3, pill.y + pill.height / 2), look.paper));
}

INSTANTIATE_TEST_SUITE_P(Appearances, HistoryPanePictureTest,
                         ::testing::Values(ui::ThemeMode::light, ui::ThemeMode::dark));

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::history_pane::testing
