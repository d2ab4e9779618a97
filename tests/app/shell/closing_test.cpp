/*
 * Checks what closing a window, quitting and restarting do with unsaved work. dialogs_ records the
 * prompts and path requests along with the callbacks that answer them, so a test decides when and
 * how the user replies. An edited document without a file brings up a prompt; one with a file is
 * written without asking, and a prompt comes only if that write fails. platform_ counts the quits
 * and restarts that follow.
 */
#include "penloft/app/shell/closing.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "penloft/app/shell/restarting.h"
#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using shared::document::OpenDocument;

class ClosingTest : public ShellTest {
protected:
    // Asks the shell to close the window, which may leave it open behind a prompt; is_open tells
    // the outcome.
    void close(const shell::DocumentWindow& entry) {
        with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                             ui::Context<shell::Shell>& cx) { shell.close_window(window, cx); });
        run_events();
    }
    void answer_prompt(size_t button) {
        ASSERT_FALSE(dialogs_->prompt_answers.empty());
        // The callback is moved out and its entry erased before the call, since an answer may open
        // another dialog and change this list. The oldest prompt is answered first, and for a new
        // document button 0 is Save, 1 Cancel and 2 Delete.
        auto answer = std::move(dialogs_->prompt_answers.front());
        dialogs_->prompt_answers.erase(dialogs_->prompt_answers.begin());
        answer(button);
        run_events();
    }
    bool is_open(const shell::DocumentWindow& entry) {
        return app().find_window(entry.window) != nullptr;
    }
    TempFolder folder_;
};

TEST_F(ClosingTest, AnEditedNewDocumentAsksWhetherToKeepIt) {
    const auto entry = open_untitled();
    type(entry, "Unsaved.");
    close(entry);
    ASSERT_EQ(dialogs_->prompts.size(), 1u);
    const ui::Prompt& prompt = dialogs_->prompts[0];
    EXPECT_EQ(prompt.level, ui::PromptLevel::warning);
    EXPECT_EQ(prompt.message, "Do you want to keep this new document “Untitled”?");
    EXPECT_EQ(prompt.detail,
              "You can choose to save your changes, or delete this document immediately. You "
              "can’t undo this action.");
    ASSERT_EQ(prompt.buttons.size(), 3u);
    EXPECT_EQ(prompt.buttons[0].label, "Save");
    EXPECT_EQ(prompt.buttons[0].role, ui::PromptButtonRole::default_button);
    EXPECT_EQ(prompt.buttons[1].label, "Cancel");
    EXPECT_EQ(prompt.buttons[1].role, ui::PromptButtonRole::cancel);
    EXPECT_EQ(prompt.buttons[2].label, "Delete");
    EXPECT_TRUE(is_open(entry));
}

TEST_F(ClosingTest, EachAnswerOfThePromptForANewDocument) {
    struct Case {
        size_t button;
        bool asks_for_a_path;
        bool stays_open;
    };
    // Save alone does not close: it asks for a path, and the window waits for it. Cancel leaves
    // the window open, Delete closes it.
    for (const Case& c : {Case{0, true, true}, Case{1, false, true}, Case{2, false, false}}) {
        SCOPED_TRACE(c.button);
        // The Save case leaves its path request unanswered, and it would be counted again in the
        // next case.
        dialogs_->new_paths.clear();
        dialogs_->new_path_answers.clear();
        const auto entry = open_untitled();
        type(entry, "Unsaved.");
        close(entry);
        answer_prompt(c.button);
        EXPECT_EQ(dialogs_->new_paths.size(), c.asks_for_a_path ? 1u : 0u);
        EXPECT_EQ(is_open(entry), c.stays_open);
        if (is_open(entry)) {
            // Closes the window a case left open. A prompt left behind here would be the one the
            // next case answers.
            with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                                 ui::Context<shell::Shell>& cx) { shell.finish_close(false, window, cx); });
            run_events();
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(ClosingTest, SaveFromThePromptClosesOnceThePathIsChosen) {
    const auto entry = open_untitled();
    type(entry, "Kept.");
    close(entry);
    answer_prompt(0);
    ASSERT_EQ(dialogs_->new_path_answers.size(), 1u);
    // Choosing the path does the rest: the document is saved there, and then the close that was
    // waiting goes through.
    dialogs_->new_path_answers[0]((folder_ / "kept.penloft").string());
    run_events();
    EXPECT_FALSE(is_open(entry));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "kept.penloft"));
}

TEST_F(ClosingTest, NothingWrittenOrAnEditedFileClosesWithoutAPrompt) {
    const auto blank = open_untitled();
    close(blank);
    EXPECT_FALSE(is_open(blank));

    const auto filed = open_untitled();
    type(filed, "One.");
    with_shell(filed, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        ASSERT_TRUE(shell.save_to_path(folder_ / "one.penloft", cx));
    });
    type(filed, " Two.");
    close(filed);
    EXPECT_TRUE(dialogs_->prompts.empty());
    EXPECT_FALSE(is_open(filed));
    EXPECT_EQ(reopened_text(folder_ / "one.penloft"), "One. Two.");
}

TEST_F(ClosingTest, AFileThatCannotBeWrittenAsksWithThePromptForAFile) {
    const auto entry = open_untitled();
    type(entry, "One.");
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        ASSERT_TRUE(shell.save_to_path(folder_ / "one.penloft", cx));
    });
    type(entry, " Two.");
    // The file has to go first, or no directory of its name could be made. A directory that holds
    // something then stands at the path, so writing the file must fail.
    std::filesystem::remove(folder_ / "one.penloft");
    std::filesystem::create_directories(folder_ / "one.penloft" / "inside");
    ::testing::internal::CaptureStderr();
    close(entry);
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_EQ(dialogs_->prompts.size(), 1u);
    EXPECT_EQ(dialogs_->prompts[0].message, "The document “one” could not be saved.");
    EXPECT_TRUE(is_open(entry));
}

TEST_F(ClosingTest, TheRestartWaitsForTheLastWindowAndHappensOnce) {
    const ui::Subscription observer = shell::end_after_last_window(app());
    app().set_global(menus::Restarting{});
    const auto first = open_untitled();
    const auto second = open_untitled();
    close(first);
    EXPECT_EQ(platform_->restarts, 0);
    close(second);
    EXPECT_EQ(platform_->restarts, 1);
    // The marker is used up by the restart, so a later close of the last window quits instead.
    EXPECT_FALSE(app().has_global<menus::Restarting>());
    EXPECT_EQ(platform_->quits, 0);
    // Without the marker the last window's close quits.
    open_untitled();
    close(shell::DocumentWindows::open(app()).front());
    EXPECT_EQ(platform_->restarts, 1);
    EXPECT_EQ(platform_->quits, 1);
}

TEST_F(ClosingTest, CancelWhileQuittingKeepsTheRestWindowsAndDropsTheRestart) {
    app().set_global(menus::Restarting{});
    const auto first = open_untitled();
    const auto second = open_untitled();
    type(second, "Unsaved.");
    shell::continue_quitting(app());
    run_events();
    EXPECT_FALSE(is_open(first));
    ASSERT_EQ(dialogs_->prompts.size(), 1u);
    // Button 1 is Cancel. The first window, which had nothing to save, stays closed; only what was
    // still to come is called off.
    answer_prompt(1);
    EXPECT_TRUE(is_open(second));
    EXPECT_FALSE(app().has_global<menus::Restarting>());
    EXPECT_EQ(platform_->restarts, 0);
    EXPECT_EQ(platform_->quits, 0);
}

TEST_F(ClosingTest, QuittingClosesEveryQuietWindowThenQuits) {
    open_untitled();
    open_untitled();
    // One call goes through both windows and quits after the last.
    shell::continue_quitting(app());
    run_events();
    EXPECT_TRUE(shell::DocumentWindows::open(app()).empty());
    EXPECT_EQ(platform_->quits, 1);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
