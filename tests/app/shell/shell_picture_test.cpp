#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/kit/theme.h"
#include "ui/paint/scene.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

// How many pixels of the rows [top, bottom), between `left` and `right`, differ clearly from the
// page's background.
int inked(const ui::ImageData& image, int top, int bottom, ui::Rgba background, int left = 0,
          int right = -1) {
    if (right < 0) right = image.width;
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint8_t* pixel = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            const int distance = std::abs(pixel[0] - static_cast<int>(background.r * 255)) +
                                 std::abs(pixel[1] - static_cast<int>(background.g * 255)) +
                                 std::abs(pixel[2] - static_cast<int>(background.b * 255));
            if (distance > 120) ++count;
        }
    }
    return count;
}

TEST_F(ShellTest, TheWindowShowsItsDocumentOverTheThemeWithTheNoticeBelow) {
    const auto entry = open_window(shared::document::OpenDocument::new_untitled(1),
                                   shell::Opening{.notice = "could not read a.penloft: gone", .scripted = false, .checker = {}});
    ui::Window& window = window_of(entry);
    window.record_frames(true);
    window.draw();
    const ui::Size size = window.viewport_size();
    const auto fonts = ui::backend_qt::glyph_fonts_of(platform_->qt());
    const auto blank = ui::backend_qt::render_scene_pixels(window.scene(), size, 1, fonts);
    type(entry, "Words on the page.");
    window.draw();
    const auto written = ui::backend_qt::render_scene_pixels(window.scene(), size, 1, fonts);
    ASSERT_TRUE(blank && written);
    const ui::Rgba background = ui::theme(app()).colors.background.to_rgba();

    // The page is the theme's background; the document's first line shows below the margin
    // (where the empty document shows at most its caret); the notice sits in the last rows.
    const ui::Bounds page = *window.frame_record()->bounds_of("penloft-pane");
    const int top = static_cast<int>(page.origin.y);
    const int left = static_cast<int>(page.origin.x) + 1;
    const int right = static_cast<int>(page.right());
    EXPECT_EQ(inked(*written, top, top + 20, background, left, right), 0);
    EXPECT_GT(inked(*written, top + 20, top + 80, background, left, right),
              inked(*blank, top + 20, top + 80, background, left, right) + 200);
    EXPECT_GT(inked(*written, written->height - 30, written->height, background), 100);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
