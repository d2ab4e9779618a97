// The Select Takes from Code sheet as a writer sees it, light and dark: drawn offscreen, checked
// at chosen pixels, and written as a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "tests/picture_path.h"
#include "penloft/app/shell/select_from_code.h"
#include "penloft/core/history/version_code.h"
#include "penloft/shared/fixture/nodes.h"
#include "shell_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/element/accessibility.h"
#include "ui/examples/pixel_check.h"
#include "ui/kit/theme.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

// How many pixels inside `bounds` differ clearly from `ground`.
int inked(const ui::ImageData& image, ui::Bounds bounds, ui::Hsla ground) {
    // Bounds are cut to whole pixels, with the right and bottom edges left out: 10.6 to 20.2
    // covers pixels 10 to 19. Empty bounds give 0.
    int count = 0;
    for (int y = static_cast<int>(bounds.origin.y); y < static_cast<int>(bounds.bottom()); ++y) {
        for (int x = static_cast<int>(bounds.origin.x); x < static_cast<int>(bounds.right()); ++x) {
            if (!examples::same_color(examples::pixel_at(image, x, y), ground)) ++count;
        }
    }
    return count;
}

// For each theme the test builds a document with one choice of three, puts a file name with a
// version code of that document on the clipboard, opens the sheet and checks the drawn pixels.
TEST_F(ShellTest, TheCodeSheetShowsWhatAPastedNameSelects) {
    for (const ui::ThemeMode mode : {ui::ThemeMode::light, ui::ThemeMode::dark}) {
        const std::string name = mode == ui::ThemeMode::light ? "light" : "dark";
        SCOPED_TRACE(name);
        (void)ui::switch_theme_mode(app(), mode);
        auto document = shared::fixture::document_of(
            {shared::fixture::text("The lamp was "), shared::fixture::alt({"lit", "out", "dim"}),
             shared::fixture::text(" when she came in.")});
        const auto entry =
            open_window(shared::document::OpenDocument::from_document(std::move(document), 1));
        const core::Step& step = shell_of(entry).history().steps().front();
        // A ULID begins with 48 bits of time; dropping the low 16 bits of its upper half leaves
        // exactly those.
        const std::string code = core::versions::Code{step.id.hi >> 16, 1}.to_string();
        // The clipboard is filled before the sheet opens, since the test gives the sheet its text
        // in no other way. The code sits inside a file name, so it has to be found among other
        // words.
        platform_->write_clipboard(
            ui::ClipboardItem{.text = "Chapter one " + code + ".docx", .formats = {}});
        ui::Window& window = window_of(entry);
        window.record_frames(true);
        with_shell(entry, [](shell::Shell& shell, ui::Window& shown,
                             ui::Context<shell::Shell>& cx) { shell.open_code_sheet(shown, cx); });
        run_events();
        window.draw();
        run_events();
        window.draw();

        const ui::Theme& theme = ui::theme(app());
        const auto fonts = ui::backend_qt::glyph_fonts_of(platform_->qt());
        // At a scale of 1 an image pixel is one window unit, so bounds from the frame record and
        // the access tree index the image directly.
        const auto image =
            ui::backend_qt::render_scene_pixels(window.scene(), window.viewport_size(), 1, fonts);
        ASSERT_TRUE(image.has_value());
        const ui::AccessNode* dialog = ui::find_accessible(
            window.access_tree(), ui::AccessRole::dialog, shell::select_from_code::kTitle);
        ASSERT_NE(dialog, nullptr);
        EXPECT_NEAR(dialog->bounds.size.width, 480, 0.5);
        const int middle = static_cast<int>(dialog->bounds.origin.y + dialog->bounds.size.height / 2);
        // Four pixels in from the left edge, at half height, only the sheet's own ground is
        // expected.
        EXPECT_TRUE(examples::same_color(
            examples::pixel_at(*image, static_cast<int>(dialog->bounds.origin.x) + 4, middle),
            theme.colors.popover_background));
        // The finding is written under the field.
        const auto said = window.frame_record()->bounds_of("select-from-code-said");
        ASSERT_TRUE(said.has_value());
        EXPECT_GT(said->origin.y, window.frame_record()->bounds_of("select-from-code-field")->bottom());
        // The bounds alone show only that room was given; pixels unlike the ground show that
        // something was painted there.
        EXPECT_GT(inked(*image, *said, theme.colors.popover_background), 40);

        const std::string path =
            penloft::test_pictures::picture_path("code-sheet-" + name + ".png").string();
        // A failed EXPECT above still lets the picture be written, while a failed ASSERT ends the
        // test before it.
        ASSERT_TRUE(ui::backend_qt::render_scene_png(window.scene(), window.viewport_size(), 1,
                                                     path, fonts));
        std::cout << "drew " << path << '\n';
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
