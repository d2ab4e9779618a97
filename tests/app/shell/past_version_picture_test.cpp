// A past version as the window shows it, light and dark: the reading pane in place of the
// document view, holding the version's text, checked at chosen pixels and written as a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "tests/picture_path.h"
#include "penloft/canvas/reading/reading.h"
#include "shell_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/examples/pixel_check.h"
#include "ui/kit/theme.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;

// Types a sentence, rests, types more, then shows the first version and compares three views of
// it: the frame record, the reading state and the rendered pixels. The history record has to be
// loaded before a version can be shown, and the window has to be drawn before anything is read
// from the frame record or the last paint. Passing no version at the end must bring the live pane
// back. The whole round runs once for each theme mode, in a new window each time.
TEST_F(ShellTest, APastVersionTakesTheDocumentsPlaceUntilTheWindowReturnsToNow) {
    for (const ui::ThemeMode mode : {ui::ThemeMode::light, ui::ThemeMode::dark}) {
        const std::string name = mode == ui::ThemeMode::light ? "light" : "dark";
        SCOPED_TRACE(name);
        (void)ui::switch_theme_mode(app(), mode);
        const auto entry = open_untitled();
        type(entry, "The first draft of the opening line.");
        // The pause closes the first sentence into a step of its own, so the frontiers taken next
        // do not cover the second sentence.
        advance_clock(30s);
        const vorn::Frontiers then = shell_of(entry).history().current_step()->version;
        type(entry, " Then a second sentence came, much later.");
        with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            shell.load_history_record(cx);
            shell.show_version(then, cx);
        });
        ui::Window& window = window_of(entry);
        window.record_frames(true);
        window.draw();
        // Held as a reference through the second draw below, where the same name has to answer for
        // the newer frame.
        const ui::FrameRecord& record = *window.frame_record();
        ASSERT_TRUE(record.find(canvas::reading::kElementId));
        EXPECT_TRUE(record.holds("reading-pane", canvas::reading::kElementId));
        EXPECT_FALSE(record.find("penloft-pane"));

        const auto fonts = ui::backend_qt::glyph_fonts_of(platform_->qt());
        // Drawn at a scale of 1, so layout coordinates such as the text origin can be used
        // directly as pixel indices.
        const auto image =
            ui::backend_qt::render_scene_pixels(window.scene(), window.viewport_size(), 1, fonts);
        ASSERT_TRUE(image.has_value());
        const auto& state = *shell_of(entry).reading_state();
        // One block painted, in the page's own colours: ink over the background.
        ASSERT_EQ(state.last_paint.texts.size(), 1u);
        EXPECT_EQ(state.last_paint.texts[0].text.str(), "The first draft of the opening line.");
        const ui::Point origin = state.last_paint.texts[0].origin;
        const ui::Hsla background = ui::theme(app()).colors.background;
        // Eight pixels left of the text origin no glyph should reach, so the bare page colour must
        // be there.
        EXPECT_TRUE(examples::same_color(
            examples::pixel_at(*image, static_cast<int>(origin.x) - 8, static_cast<int>(origin.y)),
            background));
        // Counts the pixels that differ from the background in a box 300 wide and 24 high, 7,200
        // in all. More than 200 means that glyphs were really painted, which the text recorded in
        // the reading state cannot prove by itself.
        int ink = 0;
        for (int x = static_cast<int>(origin.x); x < static_cast<int>(origin.x) + 300; ++x) {
            for (int y = static_cast<int>(origin.y); y < static_cast<int>(origin.y) + 24; ++y) {
                if (!examples::same_color(examples::pixel_at(*image, x, y), background)) ++ink;
            }
        }
        EXPECT_GT(ink, 200);
        const std::string path =
            penloft::test_pictures::picture_path("past-version-" + name + ".png").string();
        ASSERT_TRUE(ui::backend_qt::render_scene_png(window.scene(), window.viewport_size(), 1,
                                                     path, fonts));
        std::cout << "drew " << path << '\n';

        // No version means the present, so the next frame has to swap the two panes back.
        with_shell(entry, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            shell.show_version(std::nullopt, cx);
        });
        window.draw();
        EXPECT_FALSE(record.find(canvas::reading::kElementId));
        EXPECT_TRUE(record.find("penloft-pane"));
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
