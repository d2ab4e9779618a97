/*
 * Checks which window a document ends up in when it is opened from a window, from the desktop or
 * at start-up, and which notice it brings along. An untouched window takes the file in place, an
 * edited one keeps its text while the file gets another window, and a file already on show is not
 * opened again. The fixture first writes a stored document through a window of its own and closes
 * it, so each test begins with no window open. Opening and closing are followed by a run of the
 * event queue before the results are read.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "penloft/app/open_files/open_files.h"
#include "penloft/app/startup/first_document.h"
#include "penloft/core/markdown/read.h"
#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using shared::document::OpenDocument;

class OpeningTest : public ShellTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, since opening the writer window needs the application
        // it prepares.
        ShellTest::SetUp();
        // A document file to open, written by a window of its own.
        const auto writer = open_untitled();
        type(writer, "Stored.");
        with_shell(writer, [&](shell::Shell& shell, ui::Window& window,
                               ui::Context<shell::Shell>& cx) {
            ASSERT_TRUE(shell.save_to_path(stored_, cx));
            shell.finish_close(false, window, cx);
        });
        // Lets the close take effect; otherwise the writer would still be counted in the window
        // totals below.
        run_events();
    }
    // Opens `path` as if `entry` had asked for it. Events are run before returning, so callers can
    // check window counts and titles straight away.
    void open_from(const shell::DocumentWindow& entry, const std::filesystem::path& path) {
        with_shell(entry, [&](shell::Shell& shell, ui::Window& window,
                              ui::Context<shell::Shell>& cx) {
            shell::open_window_for(shell, path, window, cx);
        });
        run_events();
    }
    size_t window_count() { return shell::DocumentWindows::open(app()).size(); }

    // Must stay above `stored_`, whose initializer uses it: members are initialized in the order
    // they are declared.
    TempFolder folder_;
    std::filesystem::path stored_ = folder_ / "stored.penloft";
};

TEST_F(OpeningTest, APristineWindowTakesTheFileInPlaceAndAnEditedOneOpensAnother) {
    const auto pristine = open_untitled();
    open_from(pristine, stored_);
    EXPECT_EQ(window_count(), 1u);
    EXPECT_EQ(title_of(pristine), "stored.penloft — Penloft");
    EXPECT_EQ(text_of(shell_of(pristine).document_view().read(app()).session().document()),
              "Stored.");

    const auto edited = open_window(OpenDocument::new_untitled(2));
    type(edited, "Mine.");
    // A copy is used because the stored file is already on show in the first window and would not
    // be opened again.
    std::filesystem::copy_file(stored_, folder_ / "other.penloft");
    open_from(edited, folder_ / "other.penloft");
    // The three are the first window, the edited one and the new one holding the copy.
    EXPECT_EQ(window_count(), 3u);
    EXPECT_EQ(title_of(edited), "Untitled 2 — Penloft");
}

TEST_F(OpeningTest, AFileAlreadyShownIsNotOpenedTwiceUnderAnyOfItsNames) {
    const auto first = open_untitled();
    open_from(first, stored_);
    std::filesystem::create_symlink(stored_, folder_ / "link.penloft");
    const auto second = open_window(OpenDocument::new_untitled(2));
    // Typing makes this window unfit to take a file in place, so a name not recognized as the same
    // file would add a window and raise the count.
    type(second, "Busy.");
    // Three spellings asked for by two windows make six requests, and the count has to stay at two
    // through all of them.
    for (const auto& name : {stored_, folder_ / "link.penloft", folder_ / "." / "stored.penloft"}) {
        open_from(first, name);
        open_from(second, name);
    }
    EXPECT_EQ(window_count(), 2u);
}

TEST_F(OpeningTest, SameFileMeansSameDeviceAndInode) {
    std::filesystem::create_symlink(stored_, folder_ / "link.penloft");
    std::filesystem::copy_file(stored_, folder_ / "copy.penloft");
    struct Case {
        std::filesystem::path a;
        std::filesystem::path b;
        bool same;
    };
    // The link shares the stored file's inode, while the copy has equal content but an inode of
    // its own. No "sub" folder is made here, so that row has to match once "sub/.." is folded
    // away. The last three rows name files that do not exist and so have no inode; there the paths
    // decide, with "./gone.penloft" equal to "gone.penloft" and "other-gone.penloft" different.
    const Case cases[] = {
        {stored_, folder_ / "link.penloft", true},
        {stored_, folder_ / "sub" / ".." / "stored.penloft", true},
        {stored_, folder_ / "copy.penloft", false},
        {folder_ / "gone.penloft", folder_ / "gone.penloft", true},
        {folder_ / "gone.penloft", folder_ / "." / "gone.penloft", true},
        {folder_ / "gone.penloft", folder_ / "other-gone.penloft", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::same_file(c.a, c.b), c.same) << c.a << " " << c.b;
    }
}

TEST_F(OpeningTest, AnUnreadableFileIsReportedInTheWindowThatAsked) {
    const auto pristine = open_untitled();
    const auto edited = open_window(OpenDocument::new_untitled(2));
    type(edited, "Mine.");
    for (const auto& entry : {pristine, edited}) {
        ::testing::internal::CaptureStderr();
        // The capture covers just this one request, so the comparison below also proves that the
        // notice is written once and nothing else with it.
        open_from(entry, folder_ / "missing.penloft");
        const std::string written = ::testing::internal::GetCapturedStderr();
        const auto& notice = shell_of(entry).notice();
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->starts_with("could not read missing.penloft: ")) << *notice;
        EXPECT_EQ(written, "penloft: " + *notice + "\n");
    }
    // A failed open adds no window, and the untouched window keeps its untitled document.
    EXPECT_EQ(window_count(), 2u);
    EXPECT_EQ(title_of(pristine), "Untitled — Penloft");
}

// What an import read otherwise than its file has it shows in the status bar however the file
// opens: in a pristine window, in a window of its own beside an edited one, from the desktop
// with no window left, and as the first window's document.
TEST_F(OpeningTest, AnImportsNoticeShowsInTheWindowItOpensIn) {
    // Builds a table 501 columns wide: one leading bar, then "h|" in the header and "-|" in the
    // rule, 501 times each.
    std::string head = "|", rule = "|";
    for (int c = 0; c < 501; ++c) {
        head += "h|";
        rule += "-|";
    }
    const auto wide = [&](const std::string& name) {
        const std::filesystem::path path = folder_ / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path) << "Before.\n\n" << head << "\n" << rule << "\n\n| a |\n|---|\n";
        return path;
    };
    const std::string expected(core::markdown::wide_table_notice);
    // Takes the last window in the list as the newest. A missing notice becomes "(none)", which
    // makes a failed comparison readable.
    const auto newest_notice = [&] {
        return shell_of(shell::DocumentWindows::open(app()).back()).notice().value_or("(none)");
    };

    const auto pristine = open_untitled();
    open_from(pristine, wide("in-place.md"));
    EXPECT_EQ(shell_of(pristine).notice().value_or("(none)"), expected) << "in place";

    const auto edited = open_window(OpenDocument::new_untitled(2));
    type(edited, "Mine.");
    open_from(edited, wide("beside.md"));
    EXPECT_EQ(newest_notice(), expected) << "beside an edited window";
    // The notice belongs to the import's own window and must not appear in the one that asked for
    // it.
    EXPECT_FALSE(shell_of(edited).notice().has_value());

    // Closes every window, so the id passed to the desktop opening below names a window that is
    // gone.
    for (const auto& entry : shell::DocumentWindows::open(app())) {
        with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                             ui::Context<shell::Shell>& cx) { shell.finish_close(false, window, cx); });
    }
    run_events();
    open_files::open_path_in_active_window(wide("desktop.md"), pristine.window, app());
    run_events();
    EXPECT_EQ(newest_notice(), expected) << "from the desktop";

    EXPECT_EQ(startup::open_first_document(wide("first.md").string()).notice(), expected);
    // The counterpart: a stored document that is no import brings no notice.
    EXPECT_FALSE(startup::open_first_document(stored_.string()).notice().has_value());
}

TEST_F(OpeningTest, APathFromTheDesktopReplacesOnlyAPristineFirstWindow) {
    const auto first = open_untitled();
    type(first, "Not to be lost.");
    // Whether the first window is active or only the fallback, its writing stays.
    open_files::open_path_in_active_window(stored_, first.window, app());
    run_events();
    EXPECT_EQ(text_of(shell_of(first).document_view().read(app()).session().document()),
              "Not to be lost.");
    EXPECT_EQ(window_count(), 2u);
}

TEST_F(OpeningTest, APathFromTheDesktopOpensInAPristineFirstWindow) {
    const auto first = open_untitled();
    open_files::open_path_in_active_window(stored_, first.window, app());
    run_events();
    EXPECT_EQ(window_count(), 1u);
    EXPECT_EQ(title_of(first), "stored.penloft — Penloft");
}

TEST_F(OpeningTest, APathFromTheDesktopWithNoWindowLeftGetsAWindow) {
    const auto first = open_untitled();
    with_shell(first, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.finish_close(false, window, cx);
    });
    run_events();
    // The fallback id still names the closed window, so a new window has to be made instead of
    // reusing it.
    open_files::open_path_in_active_window(stored_, first.window, app());
    run_events();
    const auto open = shell::DocumentWindows::open(app());
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(title_of(open[0]), "stored.penloft — Penloft");
}

TEST_F(OpeningTest, AWindowOpenedWithNoCheckerOfItsOwnTakesTheRunsChecker) {
    const auto checker = std::make_shared<canvas::NoChecker>();
    shell::set_run_checker(app(), checker);
    open_files::open_path_in_active_window(stored_, ui::WindowId{}, app());
    run_events();
    const auto open = shell::DocumentWindows::open(app());
    ASSERT_EQ(open.size(), 1u);
    // Compares pointers, so the window must hold the very object set for the run; another
    // NoChecker would not pass.
    EXPECT_EQ(shell_of(open[0]).checker(), checker);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
