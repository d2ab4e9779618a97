/*
 * Saves documents from a shell window and checks the outcome on disk, in the edited marker, in the
 * notice and on standard error. Save As takes two steps: the shell asks the recorded dialogs for a
 * path, then the test answers and runs the pending events. A plain Save goes through the
 * application's background pool, so those tests wait for saves before they look at the file. To
 * look at a save still under way, a test blocks the pool's workers first, issues the Save, and
 * releases them when it is ready. The last tests put a usage tally in the application and count
 * writing minutes and saves.
 */
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/canvas/actions/actions.h"
#include "penloft/canvas/document/document_view.h"
#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using shared::document::OpenDocument;

class SavingTest : public ShellTest {
protected:
    // Only asks for a path. The answer callback waits in dialogs_->new_path_answers, and the
    // document goes to disk only after answer_new_path.
    void save_as(const shell::DocumentWindow& entry) {
        with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                             ui::Context<shell::Shell>& cx) { shell.save_as(window, cx); });
    }
    // Answers the oldest waiting request. The ASSERT leaves just this helper when none is waiting,
    // so the calling test carries on.
    void answer_new_path(const std::filesystem::path& path) {
        ASSERT_FALSE(dialogs_->new_path_answers.empty());
        // Taken out of the list before it is called, so the list is already settled if the
        // callback asks for another path.
        auto answer = std::move(dialogs_->new_path_answers.front());
        dialogs_->new_path_answers.erase(dialogs_->new_path_answers.begin());
        answer(path.string());
        run_events();
    }
    // GoogleTest builds a new fixture for each test, so tests can reuse the name story.penloft
    // without meeting each other's files.
    TempFolder folder_;
};

// Both names go through one application, so each pass has to leave no window and no recorded
// request for the next.
TEST_F(SavingTest, SaveAsWritesEitherFormatThatReopensWithTheSameText) {
    for (const char* name : {"story.penloft", "story.penloft.json"}) {
        SCOPED_TRACE(name);
        const auto entry = open_untitled();
        type(entry, "A first line.");
        ASSERT_TRUE(window_of(entry).is_edited());
        save_as(entry);
        ASSERT_EQ(dialogs_->new_paths.size(), 1u);
        EXPECT_EQ(dialogs_->new_paths[0].suggested_name, "Untitled.penloft");
        answer_new_path(folder_ / name);

        EXPECT_FALSE(window_of(entry).is_edited());
        EXPECT_EQ(title_of(entry), std::string(name) + " — Penloft");
        auto reopened = OpenDocument::open(folder_ / name);
        ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
        EXPECT_EQ(text_of(reopened->load_session().document()), "A first line.");
        // answer_new_path removes the answer but not the recorded request. Without this the second
        // pass would find two requests where it expects one.
        dialogs_->new_paths.clear();
        with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                             ui::Context<shell::Shell>& cx) { shell.finish_close(false, window, cx); });
    }
}

TEST_F(SavingTest, AFailedSaveIsOneLineOnStandardErrorAndTheNotice) {
    const auto entry = open_untitled();
    type(entry, "Kept.");
    save_as(entry);
    ::testing::internal::CaptureStderr();
    // The folder "missing" is never created, so there is nowhere to write the file.
    answer_new_path(folder_ / "missing" / "story.penloft");
    // Ends the capture before any check can leave the test. GoogleTest allows one stderr capture
    // at a time, so one left open would break the next.
    const std::string written = ::testing::internal::GetCapturedStderr();

    const auto& notice = shell_of(entry).notice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->starts_with("could not save story.penloft: ")) << *notice;
    // Compares the whole output, so a second line or a different wording fails too.
    EXPECT_EQ(written, "penloft: " + *notice + "\n");
    // A failed save must not take the path or clear the marker; otherwise the window would claim
    // words that are not on disk.
    EXPECT_TRUE(window_of(entry).is_edited());
    EXPECT_FALSE(shell_of(entry).document().path().has_value());

    // A later save that lands clears it.
    save_as(entry);
    answer_new_path(folder_ / "story.penloft");
    EXPECT_FALSE(shell_of(entry).notice().has_value());
}

TEST_F(SavingTest, ARepeatedResaveFailureIsReportedOnceAndClearedByASuccess) {
    const auto entry = open_untitled();
    type(entry, "Kept.");
    save_as(entry);
    answer_new_path(folder_ / "story.penloft");
    // The file becomes a folder: every write to its path fails the same way.
    std::filesystem::remove(folder_ / "story.penloft");
    std::filesystem::create_directory(folder_ / "story.penloft");
    // The inner folder keeps the outer one from being empty, so a plain remove of story.penloft
    // cannot clear the way for a write.
    std::filesystem::create_directory(folder_ / "story.penloft" / "inside");

    ::testing::internal::CaptureStderr();
    // Three failing attempts must give one newline in the captured text. The document has no edits
    // since its save, so resave tries the write even then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        with_shell(entry, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            shell.resave(cx);
        });
    }
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
    ASSERT_TRUE(shell_of(entry).save_error().has_value());
    EXPECT_EQ(shell_of(entry).notice(), shell_of(entry).save_error());

    // remove_all, because the folder is not empty. With the path free again the next resave
    // succeeds and must clear both the error and the notice.
    std::filesystem::remove_all(folder_ / "story.penloft");
    with_shell(entry, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        shell.resave(cx);
    });
    EXPECT_FALSE(shell_of(entry).save_error().has_value());
    EXPECT_FALSE(shell_of(entry).notice().has_value());
}

TEST_F(SavingTest, SaveWritesTheOwnFileWithoutADialog) {
    const auto entry = open_untitled();
    type(entry, "One.");
    save_as(entry);
    answer_new_path(folder_ / "story.penloft");
    type(entry, "Two. ");
    command(Save{});
    // Save returns before the file is written, so reading it back without this wait could still
    // find "One."
    wait_for_saves();
    // The Save As answer was already taken out of the list, so an entry here could only come from
    // Save asking for a path.
    EXPECT_TRUE(dialogs_->new_path_answers.empty());
    auto reopened = OpenDocument::open(folder_ / "story.penloft");
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(text_of(reopened->load_session().document()), "One.Two. ");
}

// Two documents' windows on one file would each believe their own words saved while the other's
// next save writes over them.
TEST_F(SavingTest, SaveAsOntoAFileAnotherDocumentsWindowShowsIsRefusedAndKeepsThatFile) {
    const auto first = open_untitled();
    type(first, "First.");
    save_as(first);
    answer_new_path(folder_ / "story.penloft");
    const auto second = open_untitled();
    type(second, "Second.");
    save_as(second);
    answer_new_path(folder_ / "story.penloft");

    // The refusal comes before any write: the file still holds the first window's words.
    EXPECT_EQ(reopened_text(folder_ / "story.penloft"), "First.");
    EXPECT_EQ(shell_of(second).notice(),
              "could not save story.penloft: another window shows this file; save there, or "
              "choose another name");
    EXPECT_TRUE(window_of(second).is_edited());
    EXPECT_FALSE(shell_of(second).document().path().has_value());

    // Once that window is closed the file is free to take.
    with_shell(first, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.finish_close(false, window, cx);
    });
    // Lets the close finish, so the first window no longer holds the path when the second asks for
    // it again.
    run_events();
    save_as(second);
    answer_new_path(folder_ / "story.penloft");
    EXPECT_EQ(reopened_text(folder_ / "story.penloft"), "Second.");
    EXPECT_FALSE(window_of(second).is_edited());
}

TEST_F(SavingTest, TheSaveDialogStartsInTheFilesFolderWithItsName) {
    // The file exists before the window saves to it, and it belongs to no other window, so Save As
    // may take it.
    write_file(folder_ / "kept.penloft", "");
    const auto entry = open_untitled();
    save_as(entry);
    answer_new_path(folder_ / "kept.penloft");
    save_as(entry);
    // Requests stay recorded after their answer: index 0 is the untitled one, index 1 the one made
    // once the document had a path.
    ASSERT_EQ(dialogs_->new_paths.size(), 2u);
    EXPECT_EQ(dialogs_->new_paths[1].directory, folder_.path().string());
    EXPECT_EQ(dialogs_->new_paths[1].suggested_name, "kept.penloft");
}

// Every worker of the application's pool kept busy until release, so that a Save queued
// behind them stays in flight as long as the test wants.
class HeldWorkers {
public:
    // Spawns one blocking task per pool thread; with one fewer, a free worker could run the save
    // at once. Create this before issuing the Save that should be held. Each task has its own copy
    // of the shared future, which lets many threads wait on one promise.
    explicit HeldWorkers(ui::App& app) {
        for (size_t worker = 0; worker < app.background().thread_count(); ++worker)
            held_.push_back(app.background().spawn([gate = gate_] { gate.wait(); }));
    }
    // Opens the gate even when a failed ASSERT leaves the test early, so no worker stays blocked.
    ~HeldWorkers() { release(); }
    // Tests release by hand and the destructor releases again. The flag makes the second call do
    // nothing, as setting a promise twice throws.
    void release() {
        if (!released_) open_.set_value();
        released_ = true;
    }

private:
    std::promise<void> open_;
    // Must stay below open_: members are initialized in declaration order, and this one takes its
    // future from that promise.
    std::shared_future<void> gate_ = open_.get_future().share();
    bool released_ = false;
    std::vector<ui::Task<void>> held_;
};

class SavingInFlightTest : public SavingTest {
protected:
    // An untitled window saved once as story.penloft holding "One.", then edited to "One.Two.".
    shell::DocumentWindow saved_then_edited() {
        const auto entry = open_untitled();
        type(entry, "One.");
        // Saves straight to the path, with no dialog to answer.
        with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            EXPECT_TRUE(shell.save_to_path(path_, cx));
        });
        type(entry, "Two.");
        return entry;
    }
    // folder_ belongs to the base class, so it is already built when this initializer runs.
    const std::filesystem::path path_ = folder_ / "story.penloft";
};

TEST_F(SavingInFlightTest, SaveWritesBesideTheWindowAndASecondSaveFollowsWithTheLatest) {
    const auto entry = saved_then_edited();
    HeldWorkers workers(app());
    command(Save{});
    // The window goes on while the file is written: nothing landed, and typing is taken.
    EXPECT_TRUE(shell_of(entry).is_saving());
    // The old text is still readable in full, so the queued save has not touched the file.
    EXPECT_EQ(reopened_text(path_), "One.");
    EXPECT_TRUE(window_of(entry).is_edited());
    type(entry, "Three.");
    // Asked while the first save is still held. The first took "One.Two.", so "Three." reaches the
    // file only if this request is remembered and carried out afterwards.
    command(Save{});
    workers.release();
    wait_for_saves();
    EXPECT_EQ(reopened_text(path_), "One.Two.Three.");
    EXPECT_FALSE(window_of(entry).is_edited());
    EXPECT_FALSE(shell_of(entry).notice().has_value());
    EXPECT_FALSE(shell_of(entry).recovery().keeping());
}

// The landing compares only what was typed since the save took the document.
TEST_F(SavingInFlightTest, TheUnsavedMarkerFollowsWhatWasTypedWhileTheFileWasWritten) {
    const auto entry = saved_then_edited();
    HeldWorkers workers(app());
    command(Save{});
    // Typed elsewhere, so that one undo takes back just this.
    shell_of(entry).document_view().update(app(), [](canvas::document::DocumentView& view, auto& cx) {
        view.move_to_document_edge(false, false, cx);
    });
    // Typed after the Save took "One.Two.", so the window reads "Zero.One.Two." while the file
    // gets the shorter text.
    type(entry, "Zero.");
    // Read after the typing and before the release, so the equality below covers just the landing
    // of the write.
    const uint64_t compared = shell_of(entry).document().comparison_count();
    workers.release();
    wait_for_saves();
    EXPECT_EQ(reopened_text(path_), "One.Two.");
    EXPECT_TRUE(window_of(entry).is_edited()) << "what was typed during the write is not saved";
    EXPECT_EQ(shell_of(entry).document().comparison_count(), compared);

    window_of(entry).draw();
    (void)window_of(entry).dispatch_action(canvas::actions::Undo{});
    run_events();
    // The marker goes by the text, not by the number of edits: an undo back to what was written
    // clears it with no further save.
    EXPECT_EQ(text_of(shell_of(entry).document_view().read(app()).session().document()), "One.Two.");
    EXPECT_FALSE(window_of(entry).is_edited()) << "undone back to the saved text";
}

TEST_F(SavingInFlightTest, AFailedWriteIsReportedWhenItLands) {
    const auto entry = saved_then_edited();
    // The file becomes a folder: the write fails once it is tried.
    std::filesystem::remove(path_);
    // Makes story.penloft a folder with something in it, in one call.
    std::filesystem::create_directories(path_ / "inside");
    HeldWorkers workers(app());
    command(Save{});
    // With the workers held the write has not been tried, so there is nothing to report yet.
    EXPECT_FALSE(shell_of(entry).notice().has_value());
    ::testing::internal::CaptureStderr();
    workers.release();
    wait_for_saves();
    const std::string written = ::testing::internal::GetCapturedStderr();

    const auto& notice = shell_of(entry).notice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->starts_with("could not save story.penloft: ")) << *notice;
    EXPECT_EQ(written, "penloft: " + *notice + "\n");
    EXPECT_EQ(shell_of(entry).save_error(), notice);
    EXPECT_TRUE(window_of(entry).is_edited());
}

TEST_F(SavingInFlightTest, ClosingWhileTheFileIsWrittenWaitsForIt) {
    const auto entry = saved_then_edited();
    HeldWorkers workers(app());
    command(Save{});
    ASSERT_TRUE(shell_of(entry).is_saving());
    // Let go only once the close is waiting for the write.
    std::jthread releaser([&workers] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        workers.release();
    });
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.close_window(window, cx);
    });
    run_events();
    // The window was edited when the close began, but the finished write covers all its words, so
    // nobody is asked about unsaved changes.
    EXPECT_TRUE(dialogs_->prompts.empty());
    EXPECT_EQ(app().find_window(entry.window), nullptr);
    EXPECT_EQ(reopened_text(path_), "One.Two.");
}

// A usage tally on one day, with its minute clock at `minute`.
void start_counting(ui::App& app, const int64_t& minute) {
    telemetry::Counting counting;
    // A fixed date puts every count under one day, which counted relies on.
    counting.tally.today = [] {
        return telemetry::Date{std::chrono::year(2026), std::chrono::December, std::chrono::day(16)};
    };
    // Holds a reference, so a test moves the clock by assigning its own variable. That variable
    // must live as long as the clock may be read.
    counting.minute_clock = [&minute] { return minute; };
    counting.settings = [](ui::App&) { return telemetry::TelemetrySettings{}; };
    app.set_global(std::move(counting));
}

uint64_t counted(ui::App& app, const std::string& event) {
    auto& days = app.global<telemetry::Counting>().tally.days;
    // Reads the first day only. With nothing counted there is no first day, so the check must come
    // before begin() is dereferenced.
    return days.empty() ? 0u : days.begin()->second[event];
}

// "a" and "b" both fall in minute 100 and count once; "c" in minute 101 makes two.
TEST_F(SavingTest, TypingCountsActiveWritingOncePerMinute) {
    int64_t minute = 100;
    start_counting(app(), minute);
    const auto entry = open_untitled();
    type(entry, "a");
    type(entry, "b");
    EXPECT_EQ(counted(app(), "writing.active_minutes"), 1u);
    minute = 101;
    type(entry, "c");
    EXPECT_EQ(counted(app(), "writing.active_minutes"), 2u);
}

TEST_F(SavingTest, ASaveCountsOnlyWhenItWroteSomethingNew) {
    const int64_t minute = 0;
    start_counting(app(), minute);
    const auto saves = [&] { return counted(app(), "document.saved"); };
    const auto entry = open_untitled();
    const std::filesystem::path path = folder_ / "story.penloft";
    const auto save_to = [&](const std::filesystem::path& to) {
        with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            // ASSERT_TRUE needs a function returning void and leaves only this lambda, so the test
            // itself goes on after a failure.
            ASSERT_TRUE(shell.save_to_path(to, cx));
        });
    };
    save_to(path);  // a first save of an unedited document goes to a new file
    EXPECT_EQ(saves(), 1u);
    save_to(path);  // the same file again, nothing new
    EXPECT_EQ(saves(), 1u);
    type(entry, "x");
    save_to(path);
    EXPECT_EQ(saves(), 2u);
    // The text is unchanged since the last save, but this file does not have it yet, so it counts
    // as new.
    save_to(folder_ / "other.penloft");
    EXPECT_EQ(saves(), 3u);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
