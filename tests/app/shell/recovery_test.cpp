// What a program that stops without closing its windows leaves behind: each document with
// unsaved changes comes back at the next start, as it was, however steadily the writer was
// typing; and a window that closes cleanly, or a save that leaves nothing unsaved, leaves no
// recovery file.
#include <fcntl.h>
#include <unistd.h>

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
    // The program ends without closing its windows, as when it is killed, and a new one starts.
    void restart() {
        app_.reset();
        let_go_of_journals();
        app_ = std::make_unique<ui::App>(*platform_);
        ui::init(*app_);
        app_->set_global(shell::PauseTimer{
            [this](std::chrono::nanoseconds delay) { return clock_.wait(delay); }});
    }
    // What the system does for a killed program: the descriptors of its journals go, and their
    // locks with them. Windows this process has not let go of still hold theirs, so each is
    // pointed at /dev/null in place, which a later close of theirs finds harmless.
    void let_go_of_journals() const {
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(null, 0);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
            const fs::path target = fs::read_symlink(entry.path(), error);
            if (error || target.parent_path() != journals()) continue;
            (void)::dup2(null, std::stoi(entry.path().filename().string()));
        }
        ::close(null);
    }
    // Start-up's part: the documents left behind, each in a window.
    std::vector<shell::DocumentWindow> offered_back() {
        std::vector<shell::DocumentWindow> windows;
        for (auto& left : startup::take_up_recovery(folder_.path(), app())) {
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

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
