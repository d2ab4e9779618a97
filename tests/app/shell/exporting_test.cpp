// Export To and Copy Markdown from a window: the proposed name with its version code, the file
// written whole, the messages, and what Copy Markdown puts on the clipboard.
#include <gtest/gtest.h>

#include "penloft/core/history/version_code.h"
#include "shell_fixture.h"
#include "tests/app/support/temp_folder.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

class ExportingTest : public ShellTest {
protected:
    TempFolder folder;
};

TEST_F(ExportingTest, ExportToProposesTitleAndCodeAndWritesTheChosenPath) {
    const auto entry = open_untitled();
    type(entry, "Words to keep.");
    const std::string title = shell_of(entry).document().title();
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, auto& cx) {
        shell.export_to(0, window, cx);
    });
    // Export To only asks for a path at first. The test's dialogs keep the request in new_paths
    // and its callback at the same index in new_path_answers; calling that callback below plays
    // the user's choice, and the file is written after it.
    ASSERT_EQ(dialogs_->new_paths.size(), 1u);
    const auto step = shell_of(entry).history().current_step();
    ASSERT_NE(step, nullptr);
    const core::versions::Code code{step->id.hi >> 16, 0};
    EXPECT_EQ(dialogs_->new_paths[0].suggested_name, title + " " + code.to_string() + ".md");
    const auto path = folder / "out.md";
    dialogs_->new_path_answers[0](path.string());
    run_events();
    // The typed words have no line break at their end; the export adds one.
    EXPECT_EQ(read_file(path), "Words to keep.\n");
    EXPECT_EQ(shell_of(entry).notice(), "Exported out.md");
    // A second export to the same path replaces the file; a folder there is refused.
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, auto& cx) {
        // Format 1 is the Text export, where 0 above proposed a Markdown name. For one plain line
        // both give the same bytes, so the replaced file still reads as before.
        EXPECT_TRUE(shell.export_to_path(1, path, cx));
        // A folder already standing at the chosen path cannot be replaced by a file, which makes
        // this export fail on purpose.
        std::filesystem::create_directory(folder / "taken.txt");
        EXPECT_FALSE(shell.export_to_path(1, folder / "taken.txt", cx));
    });
    EXPECT_EQ(read_file(path), "Words to keep.\n");
    ASSERT_TRUE(shell_of(entry).notice());
    // Only the start of the message is compared; what follows the colon is the reason for the
    // failure.
    EXPECT_TRUE(shell_of(entry).notice()->starts_with("could not export taken.txt: ")) << *shell_of(entry).notice();
    EXPECT_FALSE(shell_of(entry).notice_is_good());
}

TEST_F(ExportingTest, CopyMarkdownTakesTheSelectionOrTheWholeDocument) {
    const auto entry = open_untitled();
    type(entry, "First words here");
    with_shell(entry, [](shell::Shell& shell, ui::Window&, auto& cx) { shell.copy_markdown(cx); });
    run_events();
    // With nothing selected the whole document is copied, and unlike the exported file it gets no
    // line break at its end. The empty list asks for no format beyond the text.
    EXPECT_EQ(platform_->read_clipboard({}).value().text, "First words here");
    const auto view = shell_of(entry).document_view();
    view.update(app(), [](canvas::document::DocumentView& shown, auto& cx) {
        // "words" begins at 6 and is five letters long, so the range 6 to 11 holds the word
        // without the spaces around it.
        shown.move_caret_to(6, true, false, false, cx);
        shown.move_caret_to(11, true, true, false, cx);
    });
    with_shell(entry, [](shell::Shell& shell, ui::Window&, auto& cx) { shell.copy_markdown(cx); });
    run_events();
    EXPECT_EQ(platform_->read_clipboard({}).value().text, "words");
    // Neither copy leaves a message in the window.
    EXPECT_FALSE(shell_of(entry).notice());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
