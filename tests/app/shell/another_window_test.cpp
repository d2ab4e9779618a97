// Another window on the same document: opened from a snapshot of the first window, the two kept
// in step, one file between them, and only the last window asks before it closes.
#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "penloft/app/sharing/exchange.h"
#include "penloft/core/model/clock.h"
#include "shell_fixture.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using canvas::document::DocumentView;
using shared::document::OpenDocument;

// Opens further windows on a document already open and checks what they share: text, file, title,
// edited state and, once one closes, history. Tests act on one window through its shell or by
// typing, call run_events so that the change reaches the others, and then read the other window.
// The helpers hide the path from a window entry to its view, session and caret. Saves need
// wait_for_saves before the file is read back.
class AnotherWindowTest : public ShellTest {
protected:
    // Opens another window on `entry`'s document and answers it.
    shell::DocumentWindow another(const shell::DocumentWindow& entry) {
        // Counted beforehand, so the check below proves that exactly one window was added. It is
        // the last in the list, which is the one returned.
        const size_t before = shell::DocumentWindows::open(app()).size();
        with_shell(entry, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            shell.open_another_window(cx);
        });
        run_events();
        const auto open = shell::DocumentWindows::open(app());
        EXPECT_EQ(open.size(), before + 1);
        return open.back();
    }
    std::string text(const shell::DocumentWindow& entry) {
        return text_of(shell_of(entry).document_view().read(app()).session().document());
    }
    uint64_t caret(const shell::DocumentWindow& entry) {
        return shell_of(entry).document_view().read(app()).document_offset();
    }
    void put_caret(const shell::DocumentWindow& entry, uint64_t offset) {
        shell_of(entry).document_view().update(app(), [&](DocumentView& view,
                                                          ui::Context<DocumentView>& cx) {
            view.move_caret_to(offset, true, false, false, cx);
        });
        run_events();
    }
    // Goes through close_window, the path that may ask about unsaved changes, so the window can
    // still be open afterwards. Use is_open to find out.
    void close(const shell::DocumentWindow& entry) {
        with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                             ui::Context<shell::Shell>& cx) { shell.close_window(window, cx); });
        run_events();
    }
    bool is_open(const shell::DocumentWindow& entry) {
        return app().find_window(entry.window) != nullptr;
    }
    TempFolder folder_;
};

TEST_F(AnotherWindowTest, OpensAtTheSameCaretWithTheSameTitleCascaded) {
    const auto first = open_untitled();
    type(first, "One two three");
    // At the very end of the text the caret still counts as inside its block.
    for (const uint64_t at : {uint64_t{4}, uint64_t{13}}) {
        // "One two three" has 13 characters: 4 is just before "two" and 13 is the end.
        SCOPED_TRACE(at);
        put_caret(first, at);
        const auto second = another(first);
        EXPECT_EQ(caret(second), at);
        EXPECT_EQ(text(second), "One two three");
        EXPECT_EQ(title_of(second), "Untitled — Penloft");
        const ui::Point from = window_of(first).bounds().origin;
        const ui::Point to = window_of(second).bounds().origin;
        EXPECT_EQ(to.x - from.x, 36);
        EXPECT_EQ(to.y - from.y, 36);
        // The second window goes before the next round, so that the new one again opens with a
        // single window present and stands one step of 36 away.
        with_shell(second, [](shell::Shell& shell, ui::Window& window,
                              ui::Context<shell::Shell>& cx) { shell.finish_close(false, window, cx); });
        run_events();
    }
}

TEST_F(AnotherWindowTest, KeepsTheBaseNameOfItsDocument) {
    const auto first = open_untitled();
    const auto third = open_window(OpenDocument::new_untitled(3));
    EXPECT_EQ(title_of(another(third)), "Untitled 3 — Penloft");
    // A third window on one document, with two open, moves on by two steps.
    const auto second = another(first);
    EXPECT_EQ(title_of(second), "Untitled — Penloft");
    // Three windows are open when this one is made: first, third and the one opened on third. It
    // therefore stands 3 × 36 = 108 from first.
    EXPECT_EQ(window_of(second).bounds().origin.x - window_of(first).bounds().origin.x, 36 * 3);
}

TEST_F(AnotherWindowTest, TypingInEitherWindowReachesTheOtherAndKeepsItsCaret) {
    const auto first = open_untitled();
    type(first, "quick fox");
    const auto second = another(first);
    // Offset 9 is the end of "quick fox". The four characters of "The " go in ahead of it and move
    // this caret to 13.
    put_caret(second, 9);
    put_caret(first, 0);
    type(first, "The ");
    run_events();
    EXPECT_EQ(text(second), "The quick fox");
    // The second window's caret stays after "fox".
    EXPECT_EQ(caret(second), 13);
    type(second, " ran");
    run_events();
    EXPECT_EQ(text(first), "The quick fox ran");
    // The caret stood at 4 after "The ". Text added at 13 lies behind it and does not move it.
    EXPECT_EQ(caret(first), 4);
}

TEST_F(AnotherWindowTest, EitherWindowSavesTheOneFile) {
    // The block writes the file and closes its window first, so that the windows under test start
    // from a document opened from disk.
    const std::filesystem::path path = folder_.path() / "story.penloft";
    {
        const auto writer = open_untitled();
        type(writer, "Start.");
        with_shell(writer, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            ASSERT_TRUE(shell.save_to_path(path, cx));
        });
        with_shell(writer, [](shell::Shell& shell, ui::Window& window,
                              ui::Context<shell::Shell>& cx) { shell.finish_close(false, window, cx); });
        run_events();
    }
    const auto first = open_window(OpenDocument::open(path).value());
    const auto second = another(first);
    EXPECT_EQ(title_of(second), "story.penloft — Penloft");
    // The order matters: the second window saves first, and the text expected from the first
    // window then holds both additions. Each file content thus proves that the saving window had
    // the other's typing.
    for (const auto& [entry, typed, expected] :
         {std::tuple{second, " Second.", "Start. Second."},
          std::tuple{first, " First.", "Start. Second. First."}}) {
        put_caret(entry, text(entry).size());
        type(entry, typed);
        run_events();
        with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                             ui::Context<shell::Shell>& cx) { shell.save(window, cx); });
        wait_for_saves();
        EXPECT_EQ(reopened_text(path), expected);
    }
}

TEST_F(AnotherWindowTest, ANewDocumentSavedInOneWindowIsTheOtherWindowsFileToo) {
    const auto first = open_untitled();
    type(first, "Draft.");
    const auto second = another(first);
    const std::filesystem::path path = folder_.path() / "story.penloft";
    with_shell(first, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        ASSERT_TRUE(shell.save_to_path(path, cx));
    });
    run_events();
    // The second window took no part in the save, yet it shows the file's name and counts as
    // unedited.
    EXPECT_EQ(title_of(second), "story.penloft — Penloft");
    EXPECT_FALSE(window_of(second).is_edited());
    // Save in the other window writes the same file, without asking where.
    put_caret(second, 6);
    // Offset 6 is the end of "Draft.".
    type(second, " Revised.");
    run_events();
    with_shell(second, [](shell::Shell& shell, ui::Window& window,
                          ui::Context<shell::Shell>& cx) { shell.save(window, cx); });
    wait_for_saves();
    EXPECT_TRUE(dialogs_->new_paths.empty());
    EXPECT_EQ(reopened_text(path), "Draft. Revised.");
    // Saving from the second window clears the edited mark here too.
    EXPECT_FALSE(window_of(first).is_edited());
}

TEST_F(AnotherWindowTest, OnlyTheLastWindowOnTheDocumentAsksBeforeClosing) {
    const auto first = open_untitled();
    type(first, "Unsaved.");
    const auto second = another(first);
    close(first);
    EXPECT_FALSE(is_open(first));
    // The text is unsaved, but another window still holds the document, so nothing is asked.
    EXPECT_TRUE(dialogs_->prompts.empty());
    // The window left goes on with the document.
    type(second, " More.");
    EXPECT_EQ(text(second), "Unsaved. More.");
    close(second);
    ASSERT_EQ(dialogs_->prompts.size(), 1u);
    EXPECT_EQ(dialogs_->prompts[0].message, "Do you want to keep this new document “Untitled”?");
    // The prompt has not been answered, so the window stays.
    EXPECT_TRUE(is_open(second));
}

TEST_F(AnotherWindowTest, TheWindowLeftTakesOverTheHistoryOfTheOneThatCloses) {
    const std::filesystem::path path = folder_.path() / "story.penloft";
    const auto first = open_untitled();
    type(first, "Draft.");
    with_shell(first, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        ASSERT_TRUE(shell.save_to_path(path, cx));
    });
    const auto second = another(first);
    put_caret(second, 6);
    type(second, " Revised.");
    run_events();
    // A checkpoint named in the second window is in its history only.
    core::Ulid named;
    // The history is synced before the current step is read, and the step's id is kept to look it
    // up in the other window and in the file.
    with_shell(second, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        (void)shell.sync_history(cx);
        named = shell.history().current_step()->id;
        ASSERT_TRUE(shell.name_checkpoint(named, "revised", cx));
    });
    // Without this check, finding the step later would not show that closing the second window
    // brought it over.
    ASSERT_FALSE(shell_of(first).history().find_step(named));
    close(second);
    ASSERT_FALSE(is_open(second));
    const core::Step* taken = shell_of(first).history().find_step(named);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->checkpoint);
    EXPECT_EQ(taken->checkpoint->name, "revised");
    // The next save of the window left keeps the name in the file.
    put_caret(first, 0);
    type(first, "A ");
    run_events();
    with_shell(first, [](shell::Shell& shell, ui::Window& window,
                         ui::Context<shell::Shell>& cx) { shell.save(window, cx); });
    wait_for_saves();
    // Read from disk, so the name is found in the file and not just in the open window's memory.
    const auto reopened = OpenDocument::open(path);
    ASSERT_TRUE(reopened && reopened->history());
    const core::Step* saved = reopened->history()->find_step(named);
    ASSERT_TRUE(saved && saved->checkpoint);
    EXPECT_EQ(saved->checkpoint->name, "revised");
}

TEST_F(AnotherWindowTest, AWindowOnAnEarlierVersionGivesAnotherOnThatVersion) {
    const auto first = open_untitled();
    type(first, "Start");
    // The version is noted before more is typed, so there is a later state to go back from.
    const vorn::Frontiers earlier =
        shell_of(first).document_view().read(app()).session().peer().doc().state_frontiers();
    type(first, " and more");
    shell_of(first).document_view().update(app(), [&](DocumentView& view,
                                                      ui::Context<DocumentView>& cx) {
        core::Session& session = view.session();
        // This moves the document underneath the session and the view. The session's projection is
        // refreshed next and then the view, so that both show the earlier text.
        ASSERT_TRUE(vorn::go_to_version(session.peer().doc(), earlier, core::clock::new_peer_id()));
        session.refresh_projection();
        view.refresh(cx);
    });
    run_events();
    // Makes sure the first window really is on the earlier version before another is opened from
    // it.
    ASSERT_EQ(text(first), "Start");
    const auto second = another(first);
    EXPECT_EQ(text(second), "Start");
    // Equal text alone could come from a different version, so the version itself is compared too.
    EXPECT_EQ(vorn::detached_state_frontiers(
                  shell_of(second).document_view().read(app()).session().peer().doc()),
              earlier);
}

TEST_F(AnotherWindowTest, TheCommandOpensAnotherWindowOnTheActiveWindowsDocument) {
    const auto first = open_untitled();
    type(first, "Words.");
    // The command names no window; it works on the active one, here the only one open.
    command(OpenAnotherWindow{});
    const auto open = shell::DocumentWindows::open(app());
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(text(open[1]), "Words.");
    // Both shells hold the same exchange entity, not one each.
    EXPECT_EQ(shell_of(open[1]).exchange().id().value, shell_of(first).exchange().id().value);
}

TEST_F(AnotherWindowTest, OpeningClearsAnEarlierProblemOfTheFirstWindow) {
    const auto first = open_untitled();
    with_shell(first, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        shell.report_problem("an earlier failure", cx);
    });
    (void)another(first);
    // The notice was set by report_problem above, and opening the other window removed it.
    EXPECT_FALSE(shell_of(first).notice());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
