#include <gtest/gtest.h>

#include "tests/picture_path.h"
#include "penloft/app/export_pane/export_pane.h"
#include "penloft/shared/fixture/samples.h"
#include "shell_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

// The Export All pane beside a document with two choice points: its list rows, check boxes and
// footer are drawn inside the pane's place. The picture is left in the test's working folder.
TEST_F(ShellTest, TheExportAllPaneDrawsItsRowsBesideTheDocument) {
    const auto entry = open_window(shared::document::OpenDocument::from_document(
        shared::fixture::two_choices(), 1));
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, auto& cx) {
        shell.show_export_pane(window, cx);
    });
    ui::Window& window = window_of(entry);
    window.record_frames(true);
    window.draw();
    const auto* frames = window.frame_record();
    ASSERT_TRUE(frames->bounds_of("export-pane"));
    ASSERT_TRUE(frames->bounds_of("export-list"));
    ASSERT_TRUE(frames->bounds_of("export-files"));
    const ui::Bounds pane = *frames->bounds_of("export-pane");
    const ui::Bounds list = *frames->bounds_of("export-list");
    EXPECT_GT(pane.size.width, 150);
    EXPECT_GE(list.origin.y, pane.origin.y);
    const auto fonts = ui::backend_qt::glyph_fonts_of(platform_->qt());
    ASSERT_TRUE(ui::backend_qt::render_scene_png(window.scene(), window.viewport_size(), 1,
                                                 penloft::test_pictures::picture_path("export-all-pane.png").string(), fonts));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
