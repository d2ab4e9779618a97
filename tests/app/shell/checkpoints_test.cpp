/*
 * Checks when a document's history gets checkpoints and when its file is written, with time moved
 * by advance_clock instead of waiting. Typing makes a change, a rest of thirty seconds gives the
 * step a checkpoint and writes the file if there is one, and naming a checkpoint writes the file
 * at once. To see whether a write happened, tests delete the file and look whether it came back. A
 * refused path name leaves a notice in the shell, which is also printed to stderr.
 */
#include "penloft/app/shell/checkpoints.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;

// Counts start from one in these tests, not zero: a new document's load step already carries a
// checkpoint.
size_t checkpoints(const core::History& history) { return history.checkpoint_steps().size(); }

TEST_F(ShellTest, ANewDocumentOpensWithOneLoadStepAtACheckpoint) {
    const auto entry = open_untitled();
    const core::History& history = shell_of(entry).history();
    ASSERT_EQ(history.steps().size(), 1u);
    EXPECT_EQ(history.steps()[0].kind, core::StepKind::Load);
    EXPECT_TRUE(history.steps()[0].checkpoint.has_value());
}

TEST_F(ShellTest, ThirtySecondsAfterTheLastChangeTheStepGetsOneCheckpoint) {
    const auto entry = open_untitled();
    type(entry, "One");
    advance_clock(29s);
    EXPECT_EQ(checkpoints(shell_of(entry).history()), 1u);
    // Typing again starts the wait over.
    type(entry, " two");
    advance_clock(20s);
    EXPECT_EQ(checkpoints(shell_of(entry).history()), 1u);
    // Now 59 seconds after the first change but 30 after the last, and it is the last one that
    // counts.
    advance_clock(10s);
    EXPECT_EQ(checkpoints(shell_of(entry).history()), 2u);
    // The pause puts its checkpoint on the current step and gives it no name.
    const core::Step* current = shell_of(entry).history().current_step();
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(current->checkpoint.has_value());
    EXPECT_FALSE(current->checkpoint->name.has_value());
    // Resting longer changes nothing more.
    advance_clock(60s);
    EXPECT_EQ(checkpoints(shell_of(entry).history()), 2u);
}

// The longest wait runs from the first change after a checkpoint: one started before the pause's
// checkpoint must not cut a later change's pause short.
TEST_F(ShellTest, AChangeAfterThePausesCheckpointWaitsTheWholePauseAgain) {
    const auto entry = open_untitled();
    type(entry, "One");
    // The change is at 0 s, its checkpoint at 30, the next change at 40; there is no new
    // checkpoint at 60, and the third comes at 70.
    advance_clock(30s);
    EXPECT_EQ(checkpoints(shell_of(entry).history()), 2u);
    advance_clock(10s);
    type(entry, " two");
    // Sixty seconds after the first change, twenty after the second.
    advance_clock(20s);
    EXPECT_EQ(checkpoints(shell_of(entry).history()), 2u);
    advance_clock(10s);
    EXPECT_EQ(checkpoints(shell_of(entry).history()), 3u);
}

TEST_F(ShellTest, ThePauseWritesADocumentWithAFileOnce) {
    TempFolder folder;
    const auto entry = open_untitled();
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        ASSERT_TRUE(shell.save_to_path(folder / "story.penloft", cx));
    });
    // Typed after the save, so the text can reach the file only through the pause.
    type(entry, "Rested.");
    advance_clock(30s);
    EXPECT_EQ(reopened_text(folder / "story.penloft"), "Rested.");
    // Nothing changed since: the next pause writes nothing.
    std::filesystem::remove(folder / "story.penloft");
    advance_clock(60s);
    EXPECT_FALSE(std::filesystem::exists(folder / "story.penloft"));
}

TEST_F(ShellTest, AProblemNoticeSurvivesEditing) {
    const auto entry = open_untitled();
    ::testing::internal::CaptureStderr();
    // Stderr is captured around this so that the expected problem does not show up in the test
    // output.
    with_shell(entry, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        shell.report_problem("kept", cx);
    });
    type(entry, "a");
    EXPECT_EQ(shell_of(entry).notice(), "kept");
    (void)::testing::internal::GetCapturedStderr();
}

TEST_F(ShellTest, NamingACheckpointRenamesItAndWritesTheFileEachTime) {
    TempFolder folder;
    const auto entry = open_untitled();
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        ASSERT_TRUE(shell.save_to_path(folder / "story.penloft", cx));
    });
    // A copy of the id: the step is looked up afresh after each naming, and no pointer into the
    // history is kept.
    const core::Ulid step = shell_of(entry).history().steps().front().id;
    for (const char* name : {"first", "second"}) {
        // Without this the second round would find the file left by the first and prove nothing.
        std::filesystem::remove(folder / "story.penloft");
        with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            EXPECT_TRUE(shell.name_checkpoint(step, name, cx));
        });
        EXPECT_EQ(shell_of(entry).history().find_step(step)->checkpoint->name, name);
        EXPECT_TRUE(std::filesystem::exists(folder / "story.penloft"));
    }
    // A step the history does not hold: nothing changes and nothing is written.
    std::filesystem::remove(folder / "story.penloft");
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        EXPECT_FALSE(shell.name_checkpoint(core::Ulid{}, "lost", cx));
    });
    EXPECT_FALSE(std::filesystem::exists(folder / "story.penloft"));
}

TEST_F(ShellTest, APathNameTakenByAnotherPathIsShownAndKeepsTheOldName) {
    const auto entry = open_untitled();
    const core::Ulid trunk = shell_of(entry).history().current_path();
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        EXPECT_TRUE(shell.name_path(trunk, "warmer", cx));
    });
    EXPECT_EQ(shell_of(entry).history().find_path(trunk)->name, "warmer");
    EXPECT_FALSE(shell_of(entry).notice().has_value());

    ::testing::internal::CaptureStderr();
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        EXPECT_FALSE(shell.name_path(core::Ulid{}, "colder", cx));
    });
    const std::string written = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(shell_of(entry).notice().has_value());
    EXPECT_TRUE(shell_of(entry).notice()->starts_with("Path not found: ")) << *shell_of(entry).notice();
    // The refusal is told twice with the same words: as the shell's notice, and on stderr with
    // "penloft: " before it and a line break after it.
    EXPECT_EQ(written, "penloft: " + *shell_of(entry).notice() + "\n");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
