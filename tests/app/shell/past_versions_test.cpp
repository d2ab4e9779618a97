// Past versions in a window and the checkpoint commands of the history pane: what the reading
// pane is handed, the notices, and what is written.
#include "penloft/app/shell/checkpoint_commands.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "penloft/app/outline/outline.h"
#include "penloft/canvas/reading/reading.h"
#include "shell_fixture.h"
#include "ui/element/accessibility.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;
using Command = shell::HistoryPaneCommand;

// Drives a real shell window through the history features and compares the reading pane's text,
// the live document, the outline, the notice and the saved file. Most tests rest after typing to
// obtain a step, load the history record or show the history pane, and then show that step's
// version. Looking back must leave the live document alone, while continuing from a step moves it.
// Checkpoint commands go through one helper that also runs the pending events, so results can be
// checked as soon as it returns.
class PastVersionsTest : public ShellTest {
protected:
    // Types `text` and lets the pause mark the step; the step.
    core::Step rest_after(const shell::DocumentWindow& entry, std::string_view text) {
        type(entry, text);
        advance_clock(30s);
        const core::Step* current = shell_of(entry).history().current_step();
        EXPECT_NE(current, nullptr);
        // Returned by value, so a test can go on using the step's id, version and time after later
        // typing has added to the history.
        return *current;
    }
    void show(const shell::DocumentWindow& entry, std::optional<vorn::Frontiers> version) {
        with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            // An empty version returns the window to the live document. No events are run here, so
            // what the tests check next must already hold when the call returns.
            shell.show_version(version, cx);
        });
    }
    void load_record(const shell::DocumentWindow& entry) {
        with_shell(entry, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            shell.load_history_record(cx);
        });
    }
    void run(const shell::DocumentWindow& entry, Command command) {
        with_shell(entry, [&](shell::Shell& shell, ui::Window& window,
                              ui::Context<shell::Shell>& cx) {
            shell.run_checkpoint_command(command, window, cx);
        });
        // Work that the command leaves queued has to finish before a test looks at the notice, the
        // file or the focus.
        run_events();
    }
    std::string shown(const shell::DocumentWindow& entry) {
        const auto& reading = shell_of(entry).reading();
        // The marker for the live state differs from an empty string, so a past version without
        // text is not mistaken for the present.
        return reading ? reading->shown->text : "(live)";
    }
    std::string live_text(const shell::DocumentWindow& entry) {
        return text_of(shell_of(entry).document_view().read(app()).session().document());
    }
    std::string notice(const shell::DocumentWindow& entry) {
        return shell_of(entry).notice().value_or("(none)");
    }
    std::vector<std::string> outline_labels(const shell::DocumentWindow& entry) {
        std::vector<std::string> labels;
        const auto pane = *shell_of(entry).outline();
        // Keeps the labels in row order and drops the ids, so a test can compare the whole outline
        // with a plain list.
        for (const auto& [id, label] : pane.read(app()).tree_row_ids(app())) {
            labels.push_back(label);
        }
        return labels;
    }
};

TEST_F(PastVersionsTest, APastVersionIsShownReadOnlyUntilTheWindowReturnsToNow) {
    const auto entry = open_untitled();
    const core::Step one = rest_after(entry, "One");
    // Before the record exists a version cannot be shown.
    show(entry, one.version);
    EXPECT_EQ(shown(entry), "(live)");

    load_record(entry);
    EXPECT_TRUE(shell_of(entry).has_history_record());
    const core::Step two = rest_after(entry, " two");
    show(entry, one.version);
    EXPECT_EQ(shown(entry), "One");
    // The live document keeps the later word while the page shows the earlier text: showing a
    // version does not move the document.
    EXPECT_EQ(live_text(entry), "One two");
    EXPECT_EQ(outline_labels(entry), std::vector<std::string>{"Paragraph: One"})
        << "the outline lists the version the page shows";

    // A step made after the record was taken: the record is brought up to date first.
    show(entry, two.version);
    EXPECT_EQ(shown(entry), "One two");

    show(entry, std::nullopt);
    EXPECT_EQ(shown(entry), "(live)");
    EXPECT_EQ(outline_labels(entry), std::vector<std::string>{"Paragraph: One two"});
    // Back in the present there is no leftover scroll offset from the reading pane.
    EXPECT_EQ(shell_of(entry).reading_scroll(), 0);
    EXPECT_EQ(notice(entry), "(none)");
}

TEST_F(PastVersionsTest, HidingTheHistoryPaneBringsTheWindowBackToTheLiveDocument) {
    const auto entry = open_untitled();
    const core::Step one = rest_after(entry, "One");
    // Showing the pane also makes the history record, which is why this test can show a version
    // without loading the record itself.
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.show_history(window, cx);
    });
    (void)rest_after(entry, " two");
    show(entry, one.version);
    // Puts a marker on the map, so the check after hiding has something that must be cleared.
    shell_of(entry).history_pane().update(app(), [](history_pane::HistoryPane& pane, auto& cx) {
        pane.place_marker({0, 0}, cx);
    });
    EXPECT_EQ(outline_labels(entry), std::vector<std::string>{"Paragraph: One"});

    with_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.hide_history(window, cx);
    });
    EXPECT_EQ(shown(entry), "(live)");
    EXPECT_FALSE(shell_of(entry).history_pane().read(app()).marker())
        << "shown again, the map marks the present the page shows";
    EXPECT_EQ(outline_labels(entry), std::vector<std::string>{"Paragraph: One two"});
    // Live again, the outline takes edits instead of refusing them as a look back.
    const auto pane = *shell_of(entry).outline();
    // The id need not belong to any take. The attempt only has to get past the read-only refusal,
    // so the check below rules out that one notice and accepts another or none.
    pane.update(app(), [](outline::Outline& outline, ui::Context<outline::Outline>& cx) {
        outline.add_take(core::Ulid{0, 1}, cx);
    });
    run_events();
    EXPECT_NE(shell_of(entry).notice(), "the penloft at a past version is read only");
}

TEST_F(PastVersionsTest, TheRecordIsMadeWithTheHistoryPaneAndDroppedWithTheDocument) {
    TempFolder folder;
    const auto other = open_untitled();
    type(other, "Elsewhere");
    with_shell(other, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        // The second document has to be on disk first, because the window opens it by path further
        // down.
        ASSERT_TRUE(shell.save_to_path(folder / "other.penloft", cx));
    });

    const auto entry = open_untitled();
    const core::Step one = rest_after(entry, "One");
    // Typing and resting alone do not create a record; showing the pane does.
    EXPECT_FALSE(shell_of(entry).has_history_record());
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.show_history(window, cx);
    });
    EXPECT_TRUE(shell_of(entry).has_history_record());
    show(entry, one.version);
    EXPECT_EQ(shown(entry), "One");

    // Another document in the window: the old one's record and past version go with it, and
    // the pane, still shown, gets a record of the new one.
    const auto open_other = [&] {
        // Kept as a lambda because the same file is opened twice, once with the history pane
        // showing and once with it hidden.
        with_shell(entry, [&](shell::Shell& shell, ui::Window& window,
                              ui::Context<shell::Shell>& cx) {
            shell.open_in_place(folder / "other.penloft", window, cx);
        });
    };
    open_other();
    EXPECT_EQ(shown(entry), "(live)");
    EXPECT_EQ(live_text(entry), "Elsewhere");
    ASSERT_TRUE(shell_of(entry).has_history_record());
    // Taken before anything is typed into the opened document, so it names the state exactly as it
    // was read from disk. Showing it after more typing must give "Elsewhere" without " and on".
    const vorn::Frontiers opened =
        shell_of(entry).document_view().read(app()).session().peer().doc().state_frontiers();
    (void)rest_after(entry, " and on");
    show(entry, opened);
    EXPECT_EQ(shown(entry), "Elsewhere");

    // With the pane hidden no record is made until it shows again.
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.hide_history(window, cx);
    });
    open_other();
    EXPECT_FALSE(shell_of(entry).has_history_record());
}

TEST_F(PastVersionsTest, AVersionTheDocumentNeverHadIsShownAsAProblem) {
    const auto entry = open_untitled();
    const core::Step one = rest_after(entry, "One");
    load_record(entry);
    // A readable version is shown first, so the failure that follows has a page it could wrongly
    // replace.
    show(entry, one.version);
    ::testing::internal::CaptureStderr();
    // The document has no change with this peer and counter, so the version cannot be resolved.
    show(entry, vorn::Frontiers(vorn::ID{.peer = 77, .counter = 9}));
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(notice(entry).starts_with("that version cannot be read: ")) << notice(entry);
    // The same message goes to the status line and to standard error, there with the program's
    // prefix and a line break.
    EXPECT_EQ(written, "penloft: " + notice(entry) + "\n");
    // The window keeps what it showed.
    EXPECT_EQ(shown(entry), "One");
}

TEST_F(PastVersionsTest, AddingACheckpointTwiceAtThePresentIsRefused) {
    TempFolder folder;
    const auto entry = open_untitled();
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        ASSERT_TRUE(shell.save_to_path(folder / "story.penloft", cx));
    });
    type(entry, "Fresh words");
    // With the file gone, its return below can only come from the command writing it. No clock
    // advance separates the typing from the command, so the fresh words must reach the file
    // without the help of a pause.
    std::filesystem::remove(folder / "story.penloft");
    run(entry, Command{Command::AddCheckpoint{std::nullopt, "draft"}});
    const core::Step* current = shell_of(entry).history().current_step();
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(current->checkpoint.has_value());
    EXPECT_EQ(current->checkpoint->name, "draft");
    EXPECT_EQ(reopened_text(folder / "story.penloft"), "Fresh words");

    // Removed once more, this time to show the opposite: a refused command must not write the file
    // again.
    std::filesystem::remove(folder / "story.penloft");
    const size_t steps = shell_of(entry).history().steps().size();
    ::testing::internal::CaptureStderr();
    run(entry, Command{Command::AddCheckpoint{std::nullopt, "again"}});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "penloft: the penloft is already at a checkpoint\n");
    EXPECT_EQ(notice(entry), "the penloft is already at a checkpoint");
    // The refusal adds no step, and the check after it shows that the existing checkpoint keeps
    // its first name.
    EXPECT_EQ(shell_of(entry).history().steps().size(), steps);
    EXPECT_EQ(shell_of(entry).history().current_step()->checkpoint->name, "draft");
    EXPECT_FALSE(std::filesystem::exists(folder / "story.penloft"));
}

TEST_F(PastVersionsTest, ACheckpointAtAPastFrameLandsOnThatStep) {
    const auto entry = open_untitled();
    // A new document already has a step before anything is typed; it serves here as the past
    // frame.
    const core::Step first = shell_of(entry).history().steps().front();
    type(entry, "Later");
    advance_clock(30s);
    // The id selects the step to mark. With no id, as in the test above, the checkpoint goes to
    // the present.
    run(entry, Command{Command::AddCheckpoint{first.id, "start"}});
    EXPECT_EQ(shell_of(entry).history().find_step(first.id)->checkpoint->name, "start");
    // Shows that the document had moved on, since otherwise a checkpoint placed at the present
    // would pass the check above as well.
    EXPECT_NE(shell_of(entry).history().current_step()->id, first.id);
}

TEST_F(PastVersionsTest, NamingCommandsReachTheHistory) {
    const auto entry = open_untitled();
    const core::Step first = shell_of(entry).history().steps().front();
    // The path id is read from the history, since the naming command finds its path by id and not
    // by name.
    const core::Ulid trunk = shell_of(entry).history().current_path();
    run(entry, Command{Command::NameCheckpoint{first.id, "opening"}});
    run(entry, Command{Command::NamePath{trunk, "warmer"}});
    EXPECT_EQ(shell_of(entry).history().find_step(first.id)->checkpoint->name, "opening");
    EXPECT_EQ(shell_of(entry).history().find_path(trunk)->name, "warmer");
}

TEST_F(PastVersionsTest, ContinuingMovesTheDocumentAndSaysFromWhere) {
    TempFolder folder;
    const auto entry = open_untitled();
    const core::Step one = rest_after(entry, "One");
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        // The step is named before continuing, because the label built by the shell includes the
        // checkpoint's name.
        EXPECT_TRUE(shell.name_checkpoint(one.id, "first", cx));
        ASSERT_TRUE(shell.save_to_path(folder / "story.penloft", cx));
    });
    (void)rest_after(entry, " two");
    load_record(entry);
    show(entry, one.version);
    // Stops the test unless a past version is really showing, so the later return to live means
    // something.
    ASSERT_EQ(shown(entry), "One");

    ::testing::internal::CaptureStderr();
    // Without a label the shell builds one from the step itself. The second continue below passes
    // its own.
    run(entry, Command{Command::Continue{one.id, std::nullopt}});
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(live_text(entry), "One");
    EXPECT_EQ(reopened_text(folder / "story.penloft"), "One");
    // Made today: the label is the step's time of day and its checkpoint's name.
    std::tm parts{};
    const std::time_t at = one.at.seconds;
    // The expected label uses local time, as the notice does. A step made at 14:05 and named
    // "first" gives "Continuing from 14:05 · first".
    localtime_r(&at, &parts);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M", &parts);
    EXPECT_EQ(notice(entry), std::string("Continuing from ") + clock + " \u00b7 first");
    EXPECT_EQ(written, "penloft: " + notice(entry) + "\n");
    // The past version is gone, a fresh record stands, and the keyboard is in the document.
    EXPECT_EQ(shown(entry), "(live)");
    EXPECT_TRUE(shell_of(entry).has_history_record());
    EXPECT_TRUE(shell_of(entry).document_view().read(app()).focus_handle().is_focused(
        window_of(entry).focus()));

    // The pane's own label is taken as it is.
    const core::Ulid load = shell_of(entry).history().steps().front().id;
    // Goes back to the step from before any typing, so the live text ends up empty.
    run(entry, Command{Command::Continue{load, "the pane's label"}});
    EXPECT_EQ(notice(entry), "Continuing from the pane's label");
    EXPECT_EQ(live_text(entry), "");
}

// What the window shows of a past version and after continuing from one: the status bar counts
// the shown version's words, the wheel scrolls it, and the history marker follows the present
// again once the writer continues.
TEST_F(PastVersionsTest, APastVersionShowsItsOwnWordsScrollsAndContinuingReleasesTheMarker) {
    const auto entry = open_untitled();
    std::string long_text;
    // Four words a line times 300 gives 1,200, and the text is long enough to scroll. The space at
    // the end of each line keeps the last word apart from the three typed afterwards.
    for (int line = 0; line < 300; ++line) long_text += "Line of the past. ";
    const core::Step past = rest_after(entry, long_text);
    (void)rest_after(entry, "and the present");
    load_record(entry);
    show(entry, past.version);
    ui::Window& window = window_of(entry);
    window.record_frames(true);
    window.draw();
    window.draw();
    std::optional<std::string> words;
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, auto& cx) {
        words = shell.word_count_label(cx.app());
    });
    EXPECT_EQ(words, "1,200 words") << "the live text has 1,203";

    const auto pane = window.frame_record()->bounds_of("reading-pane");
    ASSERT_TRUE(pane);
    // The event has to land inside the pane's drawn bounds, hence the offset of 40 from its
    // corner. A delta of -200 moves the content up, which raises the scroll offset from 0 to 200.
    window.dispatch_input(ui::Wheel{.position = {pane->origin.x + 40, pane->origin.y + 40},
                                    .delta = {.in_pixels = true, .x = 0, .y = -200},
                                    .modifiers = {}});
    run_events();
    EXPECT_EQ(shell_of(entry).reading_scroll(), 200);

    shell_of(entry).history_pane().update(app(), [](history_pane::HistoryPane& pane_view, auto& cx) {
        pane_view.place_marker({0, 0}, cx);
    });
    // Makes sure the marker is set, so its absence after continuing shows that the command
    // released it.
    ASSERT_TRUE(shell_of(entry).history_pane().read(app()).marker());
    run(entry, Command{Command::Continue{past.id, std::nullopt}});
    EXPECT_FALSE(shell_of(entry).history_pane().read(app()).marker());
}

TEST_F(PastVersionsTest, ContinuingFromAStepTheHistoryLacksIsShownAsAProblem) {
    const auto entry = open_untitled();
    type(entry, "Kept");
    ::testing::internal::CaptureStderr();
    run(entry, Command{Command::Continue{core::Ulid{5, 6}, std::nullopt}});
    const std::string written = ::testing::internal::GetCapturedStderr();
    // The exact wording is left open. What counts is that the notice does not claim success, that
    // it matches standard error, and that the text stays.
    EXPECT_FALSE(notice(entry).starts_with("Continuing")) << notice(entry);
    EXPECT_EQ(written, "penloft: " + notice(entry) + "\n");
    EXPECT_EQ(live_text(entry), "Kept");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
