// The scripted run's driver services on a real document window, offscreen: input reaches the
// window's own dispatch, settles wait and draw, fixtures and examples land in the run's folder.
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "step_fixture.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/drive.h"
#include "penloft/app/tour/examples.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/format/json_file_writer.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/input/action_registry.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An action bound only by the test that counts it, so the app's own key maps cannot raise the
// count.
struct Counted : ui::ActionOf<Counted> {
    static constexpr std::string_view kName = "tour_test::Counted";
    bool operator==(const Counted&) const = default;
};

// A window that counts the frames it renders.
struct FrameCounter {
    // Shared with the test, which reads the count while the window owns the view.
    std::shared_ptr<int> frames;
    ui::AnyElement render(ui::Window&, ui::Context<FrameCounter>&) {
        ++*frames;
        return ui::AnyElement(ui::div().size_full());
    }
};

class DriverTest : public StepTest {
protected:
    // Goes through the window's view at each call, so after a fixture or example has opened it
    // gives the new document's text.
    std::string shown_text() {
        return text_of(shell_of(*entry_).document_view().read(app()).session().document());
    }

    // Runs the task on the event loop to its end, or fails after `limit`.
    template <class T>
    void finish(ui::Task<T>& task, std::chrono::seconds limit = std::chrono::seconds(10)) {
        // The task moves on only while this thread handles events, so the wait runs them in slices
        // of 5 ms and does not sleep. The deadline turns a stuck task into a failure instead of a
        // hang.
        const auto deadline = Clock::now() + limit;
        while (!task.is_ready() && Clock::now() < deadline) {
            ui::backend_qt::process_events_for(std::chrono::milliseconds(5));
        }
        // A failed assertion here returns only from this helper; the calling test goes on unless
        // it checks for itself.
        ASSERT_TRUE(task.is_ready());
    }
};

TEST_F(DriverTest, TypedTextIsAKeystrokeACharacterAndAChordRunsWhatItBinds) {
    tour::input::type_text(entry_->window, app().to_async(), "a b");
    EXPECT_EQ(shown_text(), "a b");
    // One undo takes back all three characters, though each was its own keystroke.
    tour::input::press(entry_->window, app().to_async(), "secondary-z");
    EXPECT_EQ(shown_text(), "");

    // Only the named space is the space bar's key.
    int spaces = 0;
    // With the space key bound, the two ways of typing part: type_text sends a space as text only
    // and passes the binding by, while type_chars sends the named key and sets it off.
    std::vector<ui::KeyBinding> bindings;
    bindings.push_back(ui::KeyBinding::make("space", std::make_unique<Counted>()).value());
    app().bind_keys(std::move(bindings));
    app().on_action<Counted>([&](const Counted&, ui::DispatchContext& cx) {
        // Counting in one phase only keeps a press from being counted again in another.
        if (cx.phase() == ui::DispatchPhase::Bubble) ++spaces;
    });
    tour::input::type_text(entry_->window, app().to_async(), "a b");
    EXPECT_EQ(spaces, 0);
    tour::input::type_chars(entry_->window, app().to_async(), "c d");
    EXPECT_EQ(spaces, 1);
    // The second space went to the binding and never became text, so "c d" adds just "cd" to "a
    // b".
    EXPECT_EQ(shown_text(), "a bcd");
}

TEST_F(DriverTest, AChordThisPlatformDropsIsReportedAndNothingIsSent) {
    // Typed before the capture starts, so that a chord that got through would have text to act on.
    tour::input::type_text(entry_->window, app().to_async(), "ab");
    ::testing::internal::CaptureStdout();
    tour::input::press(entry_->window, app().to_async(), "ctrl-e");
    tour::input::press(entry_->window, app().to_async(), "alt-escape");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "drive: ctrl-e is not bound on this platform\ndrive: alt-escape is not bound on this "
              "platform\n");
    EXPECT_EQ(shown_text(), "ab");
}

TEST_F(DriverTest, InputToAWindowThatHasGoneIsDroppedWithoutAWord) {
    // The id is copied first, because the calls below must still name the window after it has
    // closed.
    const ui::WindowId gone = entry_->window;
    (void)app().update_window(gone, [](ui::Window& window, ui::App&) { window.close(); });
    // Lets the close run its course before input is sent to the old id.
    run_events();
    ::testing::internal::CaptureStdout();
    tour::input::type_text(gone, app().to_async(), "x");
    tour::input::press(gone, app().to_async(), "secondary-z");
    tour::input::space(gone, app().to_async(), true);
    tour::input::right_press(gone, app().to_async(), 10, 10);
    tour::pacing::draw_now(gone, app().to_async());
    // Text, chord, space bar, right press and drawing all stay silent, unlike a chord without a
    // binding, which prints a line.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(DriverTest, ASettleWaitsThePaceAndThenDrawsTwice) {
    auto frames = std::make_shared<int>(0);
    auto opened = app().open_window(
        ui::WindowOptions{.bounds = ui::Bounds{{}, {200, 100}},
                          .title = "Frames",
                          .app_id = "penloft",
                          .show = false,
                          .focus = false},
        [&](ui::Window& window, ui::App& cx) {
            window.set_root(cx.new_entity<FrameCounter>(
                [&](ui::Context<FrameCounter>&) { return FrameCounter{frames}; }));
        });
    ASSERT_TRUE(opened);
    // The frame that opening asked for comes first.
    tour::pacing::draw_now(*opened, app().to_async());
    // Gives frames still on their way time to arrive, so that they count before the baseline and
    // not as part of the settle.
    ui::backend_qt::process_events_for(std::chrono::milliseconds(100));
    const int before = *frames;
    const auto start = Clock::now();
    auto settled = app().foreground().spawn(
        tour::pacing::settle(tour::pacing::pace(false), *opened, app().to_async()));
    finish(settled);
    // The ordinary pace is at least 250 ms. Only the lower limit is checked, since a busy machine
    // may take longer.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    // Exactly two: a third frame would mean that something besides the settle asked for a redraw.
    EXPECT_EQ(*frames - before, 2);
    EXPECT_EQ(tour::pacing::pace(true), std::chrono::milliseconds(1500));
}

TEST_F(DriverTest, AViewThatNeverLaysOutStopsTheRunAfterSixtyFrames) {
    // A view that no window shows never lays out.
    auto unshown = app().new_entity<canvas::document::DocumentView>(
        [](ui::Context<canvas::document::DocumentView>& cx) {
            return canvas::document::DocumentView(
                core::Session::from_document(shared::fixture::two_choices()),
                canvas::ElementStyle(), cx);
        });
    ::testing::internal::CaptureStdout();
    // The window passed along is a live one that can draw; it is the view that never appears in
    // it, so the wait runs through its 60 frames and gives up.
    auto waited = app().foreground().spawn(
        tour::pacing::until_laid_out(unshown, entry_->window, app().to_async()));
    finish(waited);
    // The wait only reports and returns. Stopping is a separate call, which prints the second line
    // and asks the platform to quit.
    tour::stop_without_geometry(app().to_async());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "drive: layout the canvas did not lay out in 60 frames\n"
              "drive: stopped the window never laid the canvas out, so there is no geometry\n");
    // The test platform counts the request to quit, so the process lives on to check it.
    EXPECT_EQ(platform_->quits, 1);

    // The same wait ends without trouble for the view the window does show.
    auto shown = app().foreground().spawn(tour::pacing::until_laid_out(
        shell_of(*entry_).document_view(), entry_->window, app().to_async()));
    finish(shown);
}

TEST_F(DriverTest, AFixtureIsWrittenInTheRunsFolderAndOpenedInTheWindow) {
    // The path is fixed by the run and the fixture's name, so a test can work it out before or
    // after the fixture is opened.
    EXPECT_EQ(tour::files::fixture_path(*run_, "lists"),
              folder_.path() / "penloft-lists-4242.penloft.json");
    auto opened = app().foreground().spawn(
        tour::files::open_fixture(shared::fixture::frost_list(), "lists", *run_));
    finish(opened);
    // Checked again here because the assertion in finish leaves only that helper, and the lines
    // below need the opened document.
    ASSERT_TRUE(opened.is_ready());
    // The window shows the fixture's text, read back from the file it wrote.
    EXPECT_NE(shown_text().find("Then wait."), std::string::npos) << shown_text();
    EXPECT_TRUE(fs::is_regular_file(folder_.path() / "penloft-lists-4242.penloft.json"));
}

TEST_F(DriverTest, AFixtureThatCannotBeWrittenLeavesTheWindowAlone) {
    tour::input::type_text(entry_->window, app().to_async(), "kept");
    // The folder is never created, so the write fails before anything reaches the window, and the
    // text typed above must still be there.
    run_->folder = folder_.path() / "missing";
    ::testing::internal::CaptureStdout();
    auto opened = app().foreground().spawn(
        tour::files::open_fixture(shared::fixture::frost_list(), "lists", *run_));
    finish(opened);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "drive: lists could not be written: No such file or directory\n");
    EXPECT_EQ(shown_text(), "kept");
}

TEST_F(DriverTest, AFixtureThatNeverLaysOutIsRemovedAndGivesNothing) {
    // A window closed before it ever drew: its view never lays out.
    const shell::DocumentWindow closed = open_untitled();
    (void)app().update_window(closed.window, [](ui::Window& window, ui::App&) { window.close(); });
    run_events();
    // A copy of the run, so that pointing it at the closed window leaves the fixture's own run as
    // it was.
    tour::Run gone = *run_;
    gone.window = closed.window;
    gone.shell = closed.shell;
    ::testing::internal::CaptureStdout();
    auto opened = app().foreground().spawn(
        tour::files::open_fixture(shared::fixture::frost_list(), "lists", gone));
    finish(opened);
    // Two reports in order: the wait gives up first, then opening the fixture says why it has
    // nothing to give.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "drive: layout the canvas did not lay out in 60 frames\ndrive: lists the canvas has "
              "not been drawn\n");
    // The folder exists, so the fixture could be written; that it is gone shows it was cleaned up
    // after the failure.
    EXPECT_FALSE(fs::exists(tour::files::fixture_path(gone, "lists")));
}

TEST_F(DriverTest, TheRunsOfTheCaretsBlockCountAGhostedTakeAsAGhost) {
    auto opened = app().foreground().spawn(
        tour::files::open_fixture(shared::fixture::two_choices(), "two", *run_));
    finish(opened);
    const auto view = shell_of(*entry_).document_view();
    const auto async = app().to_async();
    tour::canvas::caret_to(view, app(), 1);
    tour::input::press(entry_->window, async, "ctrl-space");
    // Drawn before each summary, so that the runs counted are those laid out after the key.
    tour::pacing::draw_now(entry_->window, async);
    EXPECT_EQ(tour::canvas::runs_summary(view.read(app())), "1 plain · 2 varied · 0 ghost");
    tour::input::press(entry_->window, async, "down");
    tour::pacing::draw_now(entry_->window, async);
    // Moving down turns one varied run into a ghost: 2 and 0 become 1 and 1, while the plain run
    // stays and the total is still 3.
    EXPECT_EQ(tour::canvas::runs_summary(view.read(app())), "1 plain · 1 varied · 1 ghost");
}

TEST_F(DriverTest, AnExampleIsCopiedIntoTheRunsFolderEachTimeAndTheFolderGoesAtTheEnd) {
    fs::create_directories(run_->examples_source);
    const fs::path example = tour::examples::first_frost_example_path(run_->examples_source);
    {
        core::file::Loaded loaded{
            .document = shared::fixture::two_choices(), .ids = {}, .starred = {}, .history = {}};
        // The stream is a temporary that closes at the end of this statement, so the whole example
        // is on disk before it is copied.
        std::ofstream(example) << core::file::write_json(loaded);
    }
    const fs::path copy =
        folder_.path() / "penloft-drive-4242-examples" / "first-frost.penloft.json";
    // The second round finds the copy of the first already in place and must open just as well.
    for (int twice = 0; twice < 2; ++twice) {
        auto opened = app().foreground().spawn(tour::files::open_example(example, *run_));
        finish(opened);
        EXPECT_TRUE(fs::is_regular_file(copy));
        // The window's document is the copy, so a save during the run lands there and not in the
        // source folder.
        EXPECT_EQ(shell_of(*entry_).document().path(), copy);
    }
    // Ending the run removes the folder of copies and leaves the source example alone.
    tour::files::finish(*run_);
    EXPECT_FALSE(fs::exists(copy.parent_path()));
    EXPECT_TRUE(fs::is_regular_file(example));

    ::testing::internal::CaptureStdout();
    auto missing = app().foreground().spawn(
        tour::files::open_example(run_->examples_source / "gone.penloft.json", *run_));
    finish(missing);
    // The rest of the message is the system's own wording, so only the start is compared.
    EXPECT_TRUE(::testing::internal::GetCapturedStdout().starts_with(
        "drive: " + (run_->examples_source / "gone.penloft.json").string() +
        " could not be copied: "));
}

TEST_F(DriverTest, AWindowWhoseKeyboardIsElsewhereStopsTheRunAtItsFirstCheck) {
    (void)app().update_window(entry_->window,
                              [](ui::Window& window, ui::App&) { window.focus().blur(); });
    ::testing::internal::CaptureStdout();
    // Losing the focus above leaves no element to take keys, which the run has to notice before it
    // sends one. The two paths are where it would write its output.
    auto run = app().foreground().spawn(
        tour::drive(*run_, {folder_.path() / "out.penloft.json", folder_.path() / "out.penloft"}));
    finish(run);
    const std::string said = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> labels;
    for (size_t at = 0; at < said.size();) {
        const size_t end = said.find('\n', at);
        // Thirteen characters hold the prefix and enough of the label to tell the lines apart:
        // "drive: start " fits whole and "drive: stopped" loses its last letter. Each line must
        // end in a newline, as the step to the next one counts on finding it.
        labels.push_back(said.substr(at, 13));
        at = end + 1;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"drive: appear", "drive: start ",
                                                "drive:       ", "drive: start ", "drive: stoppe"}))
        << said;
    // The report on the keyboard comes directly before the stop, with no other line between them.
    EXPECT_NE(said.find("drive: start  keyboard nothing\ndrive: stopped nothing in the window "
                        "holds the keyboard, "
                        "so no key would reach it\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(platform_->quits, 1);
}

TEST(ExamplesSourceTest, TheVariableThenBesideTheProgramThenTheInstalledShare) {
    TempFolder folder;
    const fs::path build = folder.path() / "build" / "bin";
    const fs::path prefix = folder.path() / "usr";
    // Two layouts: a build folder with its examples beside the program, and an installed prefix
    // with them under share and none beside the program.
    fs::create_directories(build / "examples");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "penloft" / "examples");
    // The programs must exist as files, since their real paths are looked up; the content does not
    // matter.
    std::ofstream(build / "penloft").put('\n');
    std::ofstream(prefix / "bin" / "penloft").put('\n');
    struct Case {
        std::optional<std::string> variable;
        std::optional<fs::path> program;
        fs::path want;
    };
    // The variable wins even over a program with examples beside it, and its value is used as it
    // stands. Existing programs give resolved paths, hence canonical in the expected values. A
    // program that is not there cannot be resolved, so the answer is the unresolved folder beside
    // it.
    const Case cases[] = {
        {"/elsewhere", build / "penloft", "/elsewhere"},
        {std::nullopt, build / "penloft", fs::canonical(build) / "examples"},
        {std::nullopt, prefix / "bin" / "penloft",
         fs::canonical(prefix) / "share" / "penloft" / "examples"},
        {std::nullopt, folder.path() / "nowhere" / "penloft",
         folder.path() / "nowhere" / "examples"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tour::examples::examples_source(c.variable, c.program), c.want);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
