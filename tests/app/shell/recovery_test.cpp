// What a program that stops without closing its windows leaves behind: each document with
// unsaved changes comes back at the next start, as it was, however steadily the writer was
// typing; and a window that closes cleanly, or a save that leaves nothing unsaved, leaves no
// recovery file.
#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "penloft/app/shell/recovery_folder.h"
#include "penloft/app/startup/recovered_documents.h"
#include "shell_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecoveryTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        app().set_global(shell::RecoveryFolder{journals()});
    }
    fs::path journals() const { return folder_ / "recovery"; }
    size_t journal_count() const {
        std::error_code error;
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(journals(), error)) ++count;
        return count;
    }
    void restart() { restart_after_kill(journals()); }
    // Start-up's part: the documents left behind, each in a window.
    std::vector<shell::DocumentWindow> offered_back() {
        std::vector<shell::DocumentWindow> windows;
        for (auto& left : startup::take_up_recovery(journals(), app())) {
            auto opened = startup::open_recovered(app(), std::move(left), {});
            EXPECT_TRUE(opened.has_value());
            if (opened) windows.push_back(*opened);
        }
        run_events();
        return windows;
    }
    std::string text_in(const shell::DocumentWindow& entry) {
        return text_of(shell_of(entry).document_view().read(app()).session().document());
    }
    void close(const shell::DocumentWindow& entry) {
        with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                             ui::Context<shell::Shell>& cx) { shell.close_window(window, cx); });
        run_events();
    }
    void answer_prompt(size_t button) {
        ASSERT_FALSE(dialogs_->prompt_answers.empty());
        auto answer = std::move(dialogs_->prompt_answers.front());
        dialogs_->prompt_answers.erase(dialogs_->prompt_answers.begin());
        answer(button);
        run_events();
    }

    TempFolder folder_;
};

TEST_F(RecoveryTest, AProgramKilledAfterSteadyTypingComesBackWithEveryWord) {
    for (const bool titled : {false, true}) {
        SCOPED_TRACE(titled ? "titled" : "untitled");
        restart();
        fs::remove_all(journals());
        app().set_global(shell::RecoveryFolder{journals()});
        const fs::path story = folder_ / "story.penloft";
        const auto entry = open_untitled();
        if (titled) {
            with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
                ASSERT_TRUE(shell.save_to_path(story, cx));
            });
        }
        // A word every ten seconds for a hundred seconds: the pause never comes.
        std::string typed;
        for (int i = 0; i < 10; ++i) {
            const std::string word = (i ? " w" : "w") + std::to_string(i);
            type(entry, word);
            typed += word;
            advance_clock(10s);
            // The words typed more than a minute ago are in the file already.
            if (titled && i == 5) {
                EXPECT_EQ(reopened_text(story), "w0 w1 w2 w3 w4 w5");
            }
        }
        const size_t checkpoints = shell_of(entry).history().checkpoint_steps().size();
        EXPECT_GE(checkpoints, 2u);

        restart();
        const std::vector<shell::DocumentWindow> windows = offered_back();
        ASSERT_EQ(windows.size(), 1u);
        const shell::Shell& shell = shell_of(windows[0]);
        EXPECT_EQ(text_in(windows[0]), typed);
        EXPECT_EQ(shell.notice(), std::string(shell::kRecoveredNotice));
        EXPECT_TRUE(shell.is_edited());
        EXPECT_EQ(shell.document().title(), titled ? "story" : "Untitled");
        EXPECT_EQ(shell.document().path(), titled ? std::optional(story) : std::nullopt);
        EXPECT_GE(shell.history().checkpoint_steps().size(), checkpoints);
        // The window's own journal took over from the one left behind.
        EXPECT_EQ(journal_count(), 1u);
        EXPECT_TRUE(shell.recovery().keeping());

        // What the writer sees: the window as it was, with the offer in its status line.
        ui::Window& window = window_of(windows[0]);
        window.draw();
        const std::string picture =
            (fs::path(::testing::TempDir()) / (titled ? "recovered-titled.png" : "recovered.png")).string();
        ASSERT_TRUE(ui::backend_qt::render_scene_png(window.scene(), window.viewport_size(), 1,
                                                     picture,
                                                     ui::backend_qt::glyph_fonts_of(platform_->qt())));
    }
}

// An import is unsaved from the start, and its journal begins with the whole imported history:
// written once the window has shown its first frame, not before it.
TEST_F(RecoveryTest, AnImportIsJournaledOnceItsWindowHasDrawnItsFirstFrame) {
    write_file(folder_ / "notes.md", "First.\n\nSecond.\n");
    const auto entry = open_window(shared::document::OpenDocument::open(folder_ / "notes.md").value());
    EXPECT_EQ(journal_count(), 0u);
    window_of(entry).draw();
    EXPECT_EQ(journal_count(), 1u);
    EXPECT_TRUE(shell_of(entry).recovery().keeping());
    const std::string imported = text_in(entry);
    EXPECT_NE(imported.find("Second."), std::string::npos);
    run_events();

    restart();
    const std::vector<shell::DocumentWindow> windows = offered_back();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(text_in(windows[0]), imported);
}

TEST_F(RecoveryTest, NoRecoveryFileOutlivesACleanCloseOrASave) {
    const fs::path story = folder_ / "story.penloft";
    {
        // A new document given up with Delete.
        const auto entry = open_untitled();
        type(entry, "Given up.");
        EXPECT_EQ(journal_count(), 1u);
        close(entry);
        answer_prompt(2);
        EXPECT_EQ(journal_count(), 0u);
    }
    {
        // A document with a file: saved, then typed into and closed, which saves it.
        const auto entry = open_untitled();
        type(entry, "Kept.");
        with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            ASSERT_TRUE(shell.save_to_path(story, cx));
        });
        EXPECT_EQ(journal_count(), 0u);
        type(entry, " More.");
        EXPECT_EQ(journal_count(), 1u);
        close(entry);
        EXPECT_EQ(journal_count(), 0u);
        EXPECT_EQ(reopened_text(story), "Kept. More.");
    }
    restart();
    EXPECT_TRUE(offered_back().empty());
}

TEST_F(RecoveryTest, RecoveredChangesGoIntoTheirFileOnlyWhenTheWriterSavesThem) {
    const fs::path story = folder_ / "story.penloft";
    const struct {
        std::string answer;
        size_t button;
        std::string file_after;
    } cases[] = {
        {"Delete", 2, "Saved."},
        // The recovered window's caret stands at the start.
        {"Save", 0, " More.Saved. Lost."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        restart();
        fs::remove_all(journals());
        app().set_global(shell::RecoveryFolder{journals()});
        {
            const auto before = open_untitled();
            type(before, "Saved.");
            with_shell(before, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
                ASSERT_TRUE(shell.save_to_path(story, cx));
            });
            type(before, " Lost.");
        }
        restart();
        const std::vector<shell::DocumentWindow> windows = offered_back();
        ASSERT_EQ(windows.size(), 1u);
        // Typing on and every pause leave the file as the writer last saved it.
        type(windows[0], " More.");
        advance_clock(2min);
        EXPECT_EQ(reopened_text(story), "Saved.");

        dialogs_->prompts.clear();
        close(windows[0]);
        ASSERT_EQ(dialogs_->prompts.size(), 1u);
        EXPECT_EQ(dialogs_->prompts[0].message,
                  "Do you want to save the recovered changes to \u201cstory\u201d?");
        EXPECT_EQ(reopened_text(story), "Saved.");
        answer_prompt(c.button);
        EXPECT_EQ(reopened_text(story), c.file_after);
        EXPECT_EQ(journal_count(), 0u);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
