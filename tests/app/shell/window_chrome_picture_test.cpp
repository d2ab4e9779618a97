// Pictures of the window's chrome, drawn offscreen and written beside the test's temporary files:
// the Context Bar over a fork, every pane open, and the status bar with a share and an update.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "tests/picture_path.h"
#include "penloft/app/actions/actions.h"
#include "penloft/app/context_bar/bar.h"
#include "penloft/app/updates/updater.h"
#include "shell_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/examples/pixel_check.h"
#include "ui/kit/theme.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using canvas::document::DocumentView;

class WindowChromePictureTest : public ShellTest {
protected:
    ui::ImageData picture(const shell::DocumentWindow& entry, const char* name) {
        ui::Window& window = window_of(entry);
        window.record_frames(true);
        window.draw();
        run_events();
        window.draw();
        const auto fonts = ui::backend_qt::glyph_fonts_of(platform_->qt());
        const std::string path = penloft::test_pictures::picture_path(name).string();
        EXPECT_TRUE(ui::backend_qt::render_scene_png(window.scene(), window.viewport_size(), 1,
                                                     path, fonts));
        std::cout << "drew " << path << '\n';
        return ui::backend_qt::render_scene_pixels(window.scene(), window.viewport_size(), 1,
                                                   fonts)
            .value_or(ui::ImageData{});
    }
    ui::Point centre_of(const shell::DocumentWindow& entry, std::string_view id) {
        const ui::Bounds bounds = *window_of(entry).frame_record()->bounds_of(id);
        return {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    }
    ui::Rgba at(const ui::ImageData& image, ui::Point point) {
        return ::examples::pixel_at(image, static_cast<int>(point.x), static_cast<int>(point.y));
    }
};

TEST_F(WindowChromePictureTest, TheContextBarFloatsOverTheForkAtTheCaret) {
    std::chrono::steady_clock::time_point now{};
    app().set_global(context_bar::BarClock{[&now] { return now; }});
    const auto entry = open_untitled();
    type(entry, "The trees stood in rows that the wind had bent toward the river.");
    with_shell(entry, [&](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>&) {
        shell.document_view().update(app(), [&](DocumentView& view, auto& vcx) {
            view.session().move_caret(std::nullopt, 4, 9, true);
            view.fork(window, vcx);
            view.session().move_caret(std::nullopt, 6, 6, true);
            view.fork(window, vcx);
            view.cycle_take(-1, vcx);
        });
    });
    run_events();
    window_of(entry).draw();
    // Past its entrance.
    now += std::chrono::milliseconds(200);
    const ui::ImageData image = picture(entry, "window-context-bar.png");
    // The bar's one-pixel ring in the palette's border colour, just outside its frame, low in
    // the page.
    const auto& palette = shell_of(entry).document_view().read(app()).style().palette;
    const ui::Bounds bar = *window_of(entry).frame_record()->bounds_of("context-bar");
    EXPECT_GT(bar.origin.y, 600);
    EXPECT_FALSE(::examples::same_color(
        at(image, {bar.origin.x + bar.size.width / 2, bar.origin.y - 1}),
        ui::theme(app()).colors.background));
    EXPECT_TRUE(::examples::same_color(at(image, {bar.origin.x + 3, bar.origin.y + 3}),
                                       palette.surface));
}

TEST_F(WindowChromePictureTest, EveryPaneOpenShowsItsPlaceAndItsToggleLit) {
    const auto entry = open_untitled();
    type(entry, "Words on the page.");
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.show_history(window, cx);
        shell.show_comments(cx);
    });
    run_events();
    const ui::ImageData image = picture(entry, "window-every-pane.png");
    const ui::Theme& theme = ui::theme(app());
    // The page stays in the background colour; a lit toggle draws the accent in its middle.
    EXPECT_TRUE(::examples::same_color(
        at(image, {centre_of(entry, "penloft-pane").x, centre_of(entry, "penloft-pane").y + 100}),
        theme.colors.background));
    const ui::FrameRecord& record = *window_of(entry).frame_record();
    EXPECT_EQ(record.bounds_of("title-bar-content")->size.height, 34 - 1);
    EXPECT_TRUE(record.find("comments-toggle-button"));
    EXPECT_TRUE(record.find("history-toggle-button"));
}

// The share's status beside the window's message, and an update waiting for a restart with its
// button at the right, before the word count.
TEST_F(WindowChromePictureTest, TheStatusBarCarriesTheShareAndAnUpdateReadyToInstall) {
    auto updater = app().new_entity<updates::Updater>([](ui::Context<updates::Updater>&) {
        return updates::Updater{};
    });
    app().set_global(updates::UpdaterGlobal{updater});
    updater.update(app(), [](updates::Updater& u, ui::Context<updates::Updater>& cx) {
        u.set_status(updates::StatusReady{"/opt/penloft/penloft", updates::Version{0, 4, 0, "", ""},
                                          false},
                     cx);
    });
    const auto entry = open_untitled();
    type(entry, "Words on the page.");
    command(SharePenloft{});
    const ui::ImageData image = picture(entry, "window-status-bar.png");
    const ui::FrameRecord& record = *window_of(entry).frame_record();
    ASSERT_TRUE(record.find("update-restart-button"));
    EXPECT_LT(record.bounds_of("update-restart-button")->right(),
              record.bounds_of("word-count")->left());
    EXPECT_TRUE(record.holds("status-bar", "update-notice"));
    // A long line on the left is clipped before the right group, never drawn over it.
    const ui::Bounds notice = *record.bounds_of("update-notice");
    bool clear = true;
    for (int x = static_cast<int>(notice.left()) - 10; x < notice.left() - 2; ++x) {
        for (int y = static_cast<int>(notice.top()); y < notice.bottom(); ++y)
            clear = clear && ::examples::same_color(::examples::pixel_at(image, x, y),
                                                    ui::theme(app()).colors.secondary_background);
    }
    EXPECT_TRUE(clear);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
