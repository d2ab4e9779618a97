/*
 * Checks which window answers a command sent to the application rather than to a window. The
 * active document window comes first; with none active it is the one last active and still open;
 * while a window of another kind is active, no document window answers. Each window has its own
 * file, so the files show which one was saved.
 */
#include "penloft/app/shell/commands.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using shared::document::OpenDocument;

// Three windows, each with a file of its own, each edited since.
class CommandsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Each document is saved empty and typed in afterwards, so its file lacks "Later." until a
        // command saves it. Index 0 in both lists belongs to w1.
        for (uint64_t number = 1; number <= 3; ++number) {
            const auto entry = open_window(OpenDocument::new_untitled(number));
            const std::filesystem::path path = folder_ / ("w" + std::to_string(number) + ".penloft");
            with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
                ASSERT_TRUE(shell.save_to_path(path, cx));
            });
            type(entry, "Later.");
            windows_.push_back(entry);
            paths_.push_back(path);
        }
    }
    void activate(size_t index) {
        window_of(windows_[index]).activate();
        run_events();
    }
    // Which windows' files hold their later text.
    std::vector<bool> saved() {
        // A save may still be under way when the command returns, and the files must not be read
        // before it is done.
        wait_for_saves();
        std::vector<bool> found;
        for (const auto& path : paths_) found.push_back(reopened_text(path) == "Later.");
        return found;
    }

    TempFolder folder_;
    std::vector<shell::DocumentWindow> windows_;
    std::vector<std::filesystem::path> paths_;
};

TEST_F(CommandsTest, SaveAtTheApplicationLevelSavesTheActiveWindowOnly) {
    activate(1);
    command(Save{});
    EXPECT_EQ(saved(), (std::vector<bool>{false, true, false}));
}

TEST_F(CommandsTest, WithNoWindowActiveOnlyTheLastActiveAnswers) {
    activate(0);
    // Window 2 is now the last active and window 0 the one before it.
    activate(2);
    platform_->none_active = true;
    command(Save{});
    EXPECT_EQ(saved(), (std::vector<bool>{false, false, true}));

    // Once it has closed, the window active before it answers; the closed one swallows nothing.
    with_shell(windows_[2], [](shell::Shell& shell, ui::Window& window,
                               ui::Context<shell::Shell>& cx) { shell.finish_close(false, window, cx); });
    run_events();
    command(Save{});
    // The third entry is still true from the earlier save; the new one is the first.
    EXPECT_EQ(saved(), (std::vector<bool>{true, false, true}));
}

TEST_F(CommandsTest, CloseWindowClosesOneWindow) {
    // Both rounds use the same windows, so the count goes from 3 to 2 to 1.
    for (bool none_active : {false, true}) {
        SCOPED_TRACE(none_active);
        platform_->none_active = none_active;
        const size_t before = shell::DocumentWindows::open(app()).size();
        command(CloseWindow{});
        EXPECT_EQ(shell::DocumentWindows::open(app()).size(), before - 1);
    }
}

TEST_F(CommandsTest, ACommandForAnotherKindOfWindowIsLeftToIt) {
    activate(0);
    const auto other = app().open_window(ui::WindowOptions{.bounds = {}, .title = "Other",
                                                           .app_id = "penloft", .show = true,
                                                           .focus = true},
                                         [](ui::Window&, ui::App&) {});
    ASSERT_TRUE(other.has_value());
    app().find_window(*other)->activate();
    run_events();
    // Document windows are open, but none may take the command now, so dispatch reports it as not
    // handled.
    EXPECT_FALSE(shell::command_window(app()).has_value());
    EXPECT_FALSE(app().dispatch_action(Save{}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
