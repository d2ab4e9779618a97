/*
 * Drives whole launches through launch() and looks at what comes out: the windows, their notices,
 * the printed lines and the settings left on disk. LaunchTest builds the inputs from a temporary
 * folder, and launch_with runs them inside an app update; WelcomeSheetTest adds a lasting settings
 * folder and real key events on top. Frames, dialogs and saves arrive through the Qt event loop,
 * so the tests turn that loop in bounded waits before they look. The AppCommandsTest cases skip
 * the launch and dispatch actions at windows from the shell fixture, whose platform records the
 * addresses, quits and restarts asked for.
 */
#include <gtest/gtest.h>

#include <functional>

#include "penloft/app/actions/actions.h"
#include "penloft/app/platform/app_commands.h"
#include "penloft/app/shell/recovery_folder.h"
#include "penloft/app/shell/restarting.h"
#include "penloft/app/startup/launch.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/settings/window/open.h"
#include "penloft/app/sharing/sharing_server.h"
#include "penloft/app/startup/theme.h"
#include "penloft/app/startup/welcome.h"
#include "penloft/app/tour/handoff.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/kit/theme.h"
#include "penloft/app/view_state/store.h"
#include "tests/app/sharing/channel_server.h"
#include "tests/app/shell/shell_fixture.h"
#include "tests/app/support/temp_folder.h"
#include "tests/ui/backend_qt/qt_key_events.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/kit/dialog.h"

namespace penloft::app::startup {
namespace PENLOFT_FILE_LOCAL {

using testing::ShellTest;
using testing::TempFolder;
using testing::text_of;
using testing::read_file;
using testing::write_file;

// Real launches over offscreen windows, in a temporary folder.
class LaunchTest : public ShellTest {
protected:
    // Serves as the temporary directory and holds the home and program paths of each launch, so
    // recovery journals and scripted output land where a test can find them.
    TempFolder folder;

    // Reads config_override and requests at the moment of launch, so a test has to set them before
    // it calls launch_with. The fixed pid makes folder names predictable: a scripted run works in
    // "penloft-drive-99".
    LaunchInputs inputs(LaunchArgs args) {
        FolderEnvironment environment;
        environment.tmpdir = folder.path().string();
        environment.home = (folder / "home").string();
        environment.pid = 99;
        environment.config_override = config_override;
        environment.program = folder / "build" / "bin" / "penloft";
        Stopwatch stopwatch;
        // Has to come before args is moved into the inputs below, since it still reads them.
        stopwatch.enabled = args.scripted();
        return LaunchInputs{.args = std::move(args),
                            .stopwatch = stopwatch,
                            .requests = requests,
                            .environment = environment,
                            .scripted_run = tour::hand_off_scripted_run};
    }
    // Runs launch inside an update, as it needs the app context, and hands back its result. Empty
    // means that launch gave no exit code and the windows it opened can be examined.
    std::optional<int> launch_with(LaunchArgs args) {
        std::optional<int> ended;
        app().update([&](ui::App& cx) { ended = launch(cx, inputs(std::move(args))); });
        return ended;
    }
    // Shared with the launch rather than copied, so a test can queue paths before the start and
    // see afterwards whether they were taken.
    std::shared_ptr<open_files::OpenRequests> requests = open_files::OpenRequests::make();
    // Left empty, the launch is given no settings folder by the test. Tests that write or reread
    // settings.json set it first.
    std::optional<std::string> config_override;
};

TEST_F(LaunchTest, AMissingDocumentGivesAnUntitledWindowThatShowsWhy) {
    const std::string missing = (folder / "gone.penloft").string();
    ::testing::internal::CaptureStderr();
    LaunchArgs args;
    args.path = missing;
    EXPECT_EQ(launch_with(args), std::nullopt);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Standard error carries the reason as well as the window's notice, so the failure shows both
    // to someone at a terminal and to someone who sees just the window.
    EXPECT_NE(said.find("penloft: could not read "), std::string::npos) << said;
    EXPECT_NE(said.find("telemetry: not running from an installed app, so not counting"), std::string::npos);
    EXPECT_NE(said.find("updates: not running from an installed app, so not checking"), std::string::npos);
    const auto windows = shell::DocumentWindows::open(app());
    // Asserted, not expected, because the lines below index the first window.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(title_of(windows[0]), "Untitled \xe2\x80\x94 Penloft");
    ASSERT_TRUE(shell_of(windows[0]).notice());
    EXPECT_TRUE(shell_of(windows[0]).notice()->starts_with("could not read ")) << *shell_of(windows[0]).notice();
    // A development run keeps its view state in its own data folder.
    EXPECT_TRUE(app().has_global<view_state::Store>());
}

TEST_F(LaunchTest, PathsAskedForBeforeTheWindowOpenAfterItInOrder) {
    const auto a = folder / "a.md";
    const auto b = folder / "b.md";
    write_file(a, "Alpha\n");
    write_file(b, "Beta\n");
    // Covers a file URL, a relative path and a plain absolute path. The relative one is dropped on
    // acceptance, which is why two windows are expected and not three.
    const std::vector<std::string> early = {"file://" + a.string(), "relative.md", b.string()};
    open_files::accept(*requests, early);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(launch_with(LaunchArgs{}), std::nullopt);
    (void)::testing::internal::GetCapturedStderr();
    // An empty queue shows that the launch took the early paths itself; nothing else in the test
    // drains it.
    EXPECT_TRUE(requests->pending().empty());
    // The pristine first window takes the first path in place; the second gets a window.
    const auto windows = shell::DocumentWindows::open(app());
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(title_of(windows[0]), "a \xe2\x80\x94 Penloft");
    EXPECT_EQ(title_of(windows[1]), "b \xe2\x80\x94 Penloft");
}

// A file named at start whose unsaved changes a killed run left behind opens once, with them:
// never in a second window beside them without them, where a save would write over them.
TEST_F(LaunchTest, AFileNamedAfterAKillOpensOnceWithTheChangesLeftBehind) {
    // The two names reach the disk by different routes. story.md is written as text and named on
    // the first command line; story.penloft comes from an untitled window that is saved under that
    // name once it is open.
    for (const std::string name : {"story.penloft", "story.md"}) {
        SCOPED_TRACE(name);
        const auto file = folder / name;
        write_file(folder / "story.md", "Story\n");
        ::testing::internal::CaptureStderr();
        LaunchArgs args;
        if (name.ends_with(".md")) args.path = file.string();
        // The welcome sheet's first frame comes before the kill, as it would for a writer.
        const auto welcomed = [&] {
            const auto front = shell::DocumentWindows::open(app()).back();
            // Gives up after 200 turns of 10 ms, about two seconds, so a sheet that does not come
            // cannot hang the test.
            for (int i = 0; i < 200 && !ui::has_open_dialog(window_of(front), app()); ++i)
                ui::backend_qt::process_events_for(std::chrono::milliseconds(10));
        };
        ASSERT_EQ(launch_with(args), std::nullopt);
        welcomed();
        const auto first = shell::DocumentWindows::open(app()).front();
        // Just the story.penloft round gets here. Its file does not exist yet, so it is saved once
        // before the typing, which leaves the typed words as the unsaved part.
        if (!args.path) {
            with_shell(first, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
                ASSERT_TRUE(shell.save_to_path(file, cx));
            });
            wait_for_saves();
        }
        type(first, "unsaved ");
        // The second launch can get the typed words from the journal alone, so the test clock
        // moves on between the typing and the kill to let them be written there.
        advance_clock(std::chrono::seconds(10));
        const auto text_in = [&](const shell::DocumentWindow& entry) {
            return text_of(shell_of(entry).document_view().read(app()).session().document());
        };
        const std::string typed = text_in(first);
        // Guards the comparison further down: if the typing had not arrived, both texts could be
        // equal and the test would prove nothing.
        ASSERT_NE(typed.find("unsaved"), std::string::npos);

        // The folder is found by its prefix, because the rest of its name is not known here.
        std::filesystem::path journals;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename().string().starts_with("penloft-development-recovery-"))
                journals = entry.path();
        }
        // Stops here if no folder was found, since the path is next handed to the restart and
        // later to remove_all.
        ASSERT_FALSE(journals.empty());
        restart_after_kill(journals);
        // Both rounds now name the file, so recovery and the command line ask for the same
        // document. One window with the typed text shows that the two were joined.
        args.path = file.string();
        ASSERT_EQ(launch_with(args), std::nullopt);
        welcomed();
        (void)::testing::internal::GetCapturedStderr();
        const auto windows = shell::DocumentWindows::open(app());
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(text_in(windows[0]), typed);
        EXPECT_EQ(shell_of(windows[0]).notice(), std::string(shell::kRecoveredNotice));

        // Ends the round as a kill too and deletes the journals, so the next name does not start
        // with this one's changes to recover.
        restart_after_kill(journals);
        std::filesystem::remove_all(journals);
    }
}

TEST_F(LaunchTest, AScriptedRunPrintsItsLinesInOrderAndKeepsToItsFolder) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    LaunchArgs args;
    args.drive = true;
    ASSERT_EQ(launch_with(args), std::nullopt);
    // The first frame after start-up gives the last milestone; a frame callback asked for after
    // it runs after it. The script waits longer than that frame.
    auto framed = std::make_shared<bool>(false);
    const auto first = shell::DocumentWindows::open(app()).front();
    window_of(first).platform_window().on_next_frame([framed] { *framed = true; });
    window_of(first).refresh();
    // Ends as soon as the callback has run, and after 500 turns of 10 ms, about five seconds, in
    // any case. A missing frame then shows up as a missing line below.
    for (int turn = 0; turn < 500 && !*framed; ++turn)
        ui::backend_qt::process_events_for(std::chrono::milliseconds(10));
    const std::string said = ::testing::internal::GetCapturedStdout();
    const std::string diagnosed = ::testing::internal::GetCapturedStderr();
    // The settings line belongs on standard error and the milestones on standard output, so a
    // reader of the script's output does not meet it. The next check holds the other half of that
    // rule.
    EXPECT_NE(diagnosed.find("settings: file " + (folder / "penloft-drive-99" / "settings.json").string() + "\n"),
              std::string::npos)
        << diagnosed;
    EXPECT_EQ(said.find("settings: "), std::string::npos) << said;
    // Just the fixed start of each line is listed, as the times and the typeface vary from one
    // machine to the next.
    const std::string lines[] = {
        "startup: running at ",
        "startup: kit init at ",
        "telemetry: none, a scripted run counts nothing",
        "startup: opened at ",
        "startup: window drawn at ",
        "welcome: none, a scripted run never shows it",
        "updates: none, a scripted run never checks",
        "drive: window open",
        "drive: face   the penloft is set in ",
        "startup: settled at ",
    };
    // Each search starts where the last match ended, so a line that is present but too early fails
    // as surely as one that is absent.
    size_t at = 0;
    for (const auto& line : lines) {
        const size_t found = said.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << said;
        at = found + line.size();
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "penloft-drive-99"));
    const auto milliseconds = [&](std::string_view label) {
        const size_t found = said.find(std::string("startup: ") + std::string(label) + " at ");
        // The 13 is the 9 characters of "startup: " plus the 4 of " at ". For "settled" the number
        // starts 9 + 7 + 4 = 20 characters after the match, and stod stops at the space before
        // "ms". The label has to be in the output, which the loop above has already made sure of.
        return std::stod(said.substr(found + label.size() + 13));
    };
    EXPECT_GE(milliseconds("settled"), milliseconds("window drawn"));
}

TEST_F(LaunchTest, TheWelcomeSheetOpensOnTheFirstFrameUnlessTurnedOff) {
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(launch_with(LaunchArgs{}), std::nullopt);
    (void)::testing::internal::GetCapturedStderr();
    const auto first = shell::DocumentWindows::open(app()).front();
    // The sheet opens on a frame and not during launch, so the event loop has to turn before it
    // can be seen.
    for (int i = 0; i < 200 && !ui::has_open_dialog(window_of(first), app()); ++i) {
        ui::backend_qt::process_events_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ui::has_open_dialog(window_of(first), app()));
    // Opening the sheet records nothing. The setting stays unset here and becomes false below,
    // once the dialog is closed, so a run that ends with the sheet still open has not turned it
    // off.
    EXPECT_EQ(settings::current(app()).show_welcome, std::nullopt);

    ::testing::internal::CaptureStdout();
    welcome::probe(window_of(first), app());
    const std::string probed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(probed.starts_with("drive: welcome  open true\ndrive: welcome  Add a take: ")) << probed;
    // One line says that the sheet is open and one follows for each of the six entries of
    // tour_keys().
    EXPECT_EQ(std::count(probed.begin(), probed.end(), '\n'), 7) << probed;
    // An entry with two actions prints both key combinations on a single line, next before
    // previous.
    EXPECT_NE(probed.find("drive: welcome  Next / previous take: Ctrl+Alt+Right Ctrl+Alt+Left\n"),
              std::string::npos) << probed;
    ui::close_dialog(window_of(first), app());
    EXPECT_EQ(settings::current(app()).show_welcome, false);
}

// First starts whose settings outlive the run, as an installed run's do, driven by keys as the
// window system sends them.
class WelcomeSheetTest : public LaunchTest {
protected:
    // The base class has already built the folder when this body runs. Each launch of the fixture
    // gets the same settings folder, which is what lets a choice outlive a restart.
    WelcomeSheetTest() { config_override = (folder / "config").string(); }

    // Looks the window up anew on each call, as the one from before a restart is gone.
    ui::Window& front() { return window_of(shell::DocumentWindows::open(app()).front()); }
    // Starts the program; true when the sheet opened and took the keyboard.
    bool start() {
        ::testing::internal::CaptureStderr();
        // Expected and not asserted, since ASSERT_EQ returns without a value and cannot stand in a
        // function that returns bool.
        EXPECT_EQ(launch_with(LaunchArgs{}), std::nullopt);
        (void)::testing::internal::GetCapturedStderr();
        // Waits up to 100 turns of 10 ms. A launch that shows no sheet uses up that whole second
        // before the answer is false.
        for (int i = 0; i < 100 && !ui::has_open_dialog(front(), app()); ++i)
            ui::backend_qt::process_events_for(std::chrono::milliseconds(10));
        if (!ui::has_open_dialog(front(), app())) return false;
        // The frame after which the sheet gives the keyboard to the control it opens on.
        front().draw();
        // Lets the change of keyboard focus take effect before the first key is sent.
        run_events();
        return true;
    }
    // Sends the key to the Qt window rather than to the app, so it takes the same way as a real
    // one. The events and the draw after it settle any change of focus before the next key.
    void press(const ui::backend_qt::testing::Key& key) {
        QWindow& shown = ui::backend_qt::qt_window_of(front().platform_window());
        ui::backend_qt::testing::send_key(shown, key);
        run_events();
        front().draw();
    }
    // The program ends as when it is killed, its journals let go, and a new one starts.
    bool start_after_kill() {
        std::filesystem::path journals;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename().string().starts_with("penloft-development-recovery-"))
                journals = entry.path();
        }
        // Lets go of the old run before the new one starts; the settings folder stays as it was,
        // so what start() then reads is what reached the disk.
        restart_after_kill(journals);
        return start();
    }
    std::string settings_text() { return read_file(folder / "config" / "settings.json"); }
};

// A writer who types as soon as the program first starts never changes the usage-data choice:
// the keys reach "Start writing", whose Space closes the sheet, and then the page.
TEST_F(WelcomeSheetTest, TypingAtOnceLeavesTheUsageDataChoiceAlone) {
    ASSERT_TRUE(start());
    for (const char c : std::string_view("hi there")) press(ui::backend_qt::testing::typed(c));
    // Unset is not the same as true: it means that no choice was recorded at all, and the file
    // must not mention one either.
    EXPECT_EQ(settings::current(app()).telemetry, std::nullopt);
    EXPECT_EQ(settings_text().find("telemetry"), std::string::npos) << settings_text();
    EXPECT_FALSE(ui::has_open_dialog(front(), app()));
    const auto& page = shell_of(shell::DocumentWindows::open(app()).front()).document_view();
    // Of "hi there", the h and the i do nothing on the button, the space is spent on closing the
    // sheet, and the remaining five letters land on the page.
    EXPECT_EQ(text_of(page.read(app()).session().document()), "there");
}

// The choice made on purpose and the closing are both kept at once: a run killed right after
// starts again without the sheet and with the choice.
TEST_F(WelcomeSheetTest, AChoiceAndTheClosingSurviveAKill) {
    ASSERT_TRUE(start());
    // From "Start writing" back to the check box, which Space unticks.
    press({Qt::Key_Backtab, Qt::ShiftModifier, "\t"});
    press(ui::backend_qt::testing::typed(' '));
    // Return closes the sheet while the check box still has the keyboard, so there is no need to
    // tab back to the button.
    press({Qt::Key_Return});
    ASSERT_FALSE(ui::has_open_dialog(front(), app()));

    // False means that the sheet stayed away, so the closing had been written before the kill.
    EXPECT_FALSE(start_after_kill());
    EXPECT_EQ(settings::current(app()).telemetry, false) << settings_text();
    EXPECT_EQ(settings::current(app()).show_welcome, false) << settings_text();
}

TEST_F(LaunchTest, ASharingServerOffThisMachineIsRefused) {
    struct Case {
        std::optional<std::string> server;
        std::string recorded;
        bool refused;
    };
    // With no --server the built-in local address is recorded. A localhost address is kept as
    // typed, port and path included. For example.org a message is printed, the built-in address
    // takes its place and the launch still goes on.
    const Case cases[] = {
        {std::nullopt, "ws://127.0.0.1:4000/penloft/websocket?vsn=2.0.0", false},
        {"ws://localhost:5000/s", "ws://localhost:5000/s", false},
        {"ws://example.org/s", "ws://127.0.0.1:4000/penloft/websocket?vsn=2.0.0", true},
    };
    for (const auto& c : cases) {
        LaunchArgs args;
        args.server = c.server;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(launch_with(args), std::nullopt);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(app().global<sharing::SharingServer>().address, c.recorded);
        // Compares two truth values, so the message has to be there for the refused row and absent
        // for the other two.
        EXPECT_EQ(said.find("penloft: --server takes a ws:// address") != std::string::npos, c.refused) << said;
    }
}

TEST_F(LaunchTest, ShareConnectsToTheServerTheCommandLineNamed) {
    sharing::testing::ChannelServer named;
    LaunchArgs args;
    args.server = named.address();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(launch_with(args), std::nullopt);
    (void)::testing::internal::GetCapturedStderr();
    command(SharePenloft{});
    // Polls up to 400 turns of 5 ms, about two seconds, because the connection and the join need
    // the event loop to turn.
    for (int turn = 0; turn < 400 && named.joins() == 0; ++turn) {
        ui::backend_qt::process_events_for(std::chrono::milliseconds(5));
    }
    // One client and one join: sharing a window must not connect twice or join its channel again.
    EXPECT_EQ(named.clients(), 1u);
    EXPECT_EQ(named.joins(), 1u);
    // The shared window still takes a typed key, and its save lands.
    const auto first = shell::DocumentWindows::open(app()).front();
    const std::filesystem::path file = folder / "Shared.penloft.json";
    // Gives the document a path first, so that the plain save after the typing has a file to write
    // to.
    with_shell(first, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        ASSERT_TRUE(shell.save_to_path(file, cx));
    });
    type(first, "k");
    with_shell(first, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.save(window, cx);
    });
    // Long enough for a loaded machine: only a window that stopped answering runs past it.
    const auto saved_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The file is read back on each turn, as the save finishes some time after save() has
    // returned.
    while (std::chrono::steady_clock::now() < saved_by && testing::reopened_text(file) != "k") {
        ui::backend_qt::process_events_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(testing::reopened_text(file), "k");
}

TEST_F(LaunchTest, TheDarkSettingDarkensTheKitAndTheDocumentView) {
    std::filesystem::create_directories(folder / "settings");
    write_file(folder / "settings" / "settings.json", R"({"appearance": "dark"})");
    // Has to be set before the launch, which picks the folder up through inputs().
    config_override = (folder / "settings").string();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(launch_with(LaunchArgs{}), std::nullopt);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ui::theme(app()).is_dark());
    const auto first = shell::DocumentWindows::open(app()).front();
    // The kit's theme and the palette of the document view are separate states, so each is
    // checked. The switch to light below has to reach a view that is already open.
    EXPECT_TRUE(shell_of(first).document_view().read(app()).style().palette.dark);

    theme::apply(false, app());
    EXPECT_FALSE(ui::theme(app()).is_dark());
    EXPECT_FALSE(shell_of(first).document_view().read(app()).style().palette.dark);
}

// The run's checker is the environment language's dictionary; without one, a line says which is
// missing and the views mark nothing.
TEST_F(LaunchTest, TheWindowChecksWithTheDictionaryOfTheLanguage) {
    struct Case {
        const char* lang;
        bool checks;
    };
    const Case cases[] = {{"en_US.UTF-8", true}, {"xx_YY.UTF-8", false}};
    const char* saved_lang = std::getenv("LANG");
    // Copied at once, because the setenv calls below may overwrite or free the text that getenv
    // points to. LC_ALL and LC_MESSAGES outrank LANG, so they are cleared to let the LANG of each
    // case decide.
    const std::string lang = saved_lang ? saved_lang : "";
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("DICPATH", folder.path().c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        ::setenv("LANG", c.lang, 1);
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(launch_with(LaunchArgs{}), std::nullopt);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const auto windows = shell::DocumentWindows::open(app());
        ASSERT_FALSE(windows.empty());
        // Windows of the earlier case may still be open, so the newest one is taken.
        const auto& checker = shell_of(windows.back()).checker();
        EXPECT_EQ(checker != nullptr, c.checks);
        if (checker) {
            // A checker that exists but knows no words would pass the test above; "teh" has to be
            // marked as well.
            EXPECT_FALSE(checker->check("the teh cat").empty());
        }
        // Counts the lines, because a missing dictionary should be reported once and not again for
        // each part that wants it.
        const auto spelling_lines = [&] {
            size_t lines = 0;
            for (size_t at = said.find("spelling: "); at != std::string::npos;
                 at = said.find("spelling: ", at + 1))
                ++lines;
            return lines;
        }();
        EXPECT_EQ(spelling_lines, c.checks ? 0u : 1u) << said;
    }
    ::unsetenv("DICPATH");
    ::setenv("LANG", lang.c_str(), 1);
}

class AppCommandsTest : public ShellTest {};

TEST_F(AppCommandsTest, AboutOpensInTheLastWindowWhenNoneIsActive) {
    platform::register_app_commands(app());
    // Sent while no window exists, where it must do no harm; the windows opened afterwards take
    // the second About.
    app().dispatch_action(About{});
    const auto first = open_untitled();
    const auto second = open_untitled();
    app().dispatch_action(About{});
    EXPECT_FALSE(ui::has_open_dialog(window_of(first), app()));
    EXPECT_TRUE(ui::has_open_dialog(window_of(second), app()));
}

TEST_F(AppCommandsTest, HideMinimisesOurWindowsAndTheOthersDoNothingToThem) {
    platform::register_app_commands(app());
    const auto first = open_untitled();
    const auto second = open_untitled();
    // Neither action may minimise our own window, which the check two lines down confirms before
    // Hide does so.
    app().dispatch_action(HideOthers{});
    app().dispatch_action(ShowAll{});
    EXPECT_FALSE(window_of(first).platform_window().is_minimized());
    app().dispatch_action(Hide{});
    EXPECT_TRUE(window_of(first).platform_window().is_minimized());
    EXPECT_TRUE(window_of(second).platform_window().is_minimized());
    // Dispatched while both windows are minimised; it just has to return.
    app().dispatch_action(CheckForUpdates{});
}

TEST_F(AppCommandsTest, ASettingsFileThatNoProgramOpensBecomesTheSettingsProblem) {
    settings::window::register_settings_commands(app(), false);
    TempFolder folder;
    settings::Store store;
    // The command opens the file named in the global store, so the store has to be in place before
    // the action is sent.
    store.settings_file = folder / "settings.json";
    app().set_global(std::move(store));
    (void)open_untitled();
    // The last open shows the problem goes once a program takes the file.
    for (const bool opens : {true, false, true}) {
        SCOPED_TRACE(opens);
        // Sets what the platform answers when asked to open an address. The record is cleared with
        // it, so the count below covers this round alone.
        platform_->urls_open = opens;
        platform_->opened_urls.clear();
        ::testing::internal::CaptureStderr();
        app().dispatch_action(::penloft::settings::OpenSettingsFile{});
        run_events();
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(platform_->opened_urls.size(), 1U);
        EXPECT_EQ(settings::problem(app()),
                  opens ? std::nullopt
                        : std::optional<std::string>(
                              "settings.json could not be opened: no program on this system opens it"));
    }
}

TEST_F(AppCommandsTest, HelpAndFeedbackThatNoProgramOpensSaySoInTheWindow) {
    platform::register_app_commands(app());
    const auto entry = open_untitled();
    struct Case {
        std::function<void()> dispatch;
        std::string_view url;
        std::string_view notice;
    };
    // Each action is paired with the address it must ask for and the notice shown when nothing
    // opens it. The notice names the address, so the reader can still use it by hand.
    const Case cases[] = {
        {[this] { app().dispatch_action(OpenDocs{}); }, platform::kDocsPage,
         "could not open https://penloft.app/docs: no web browser was found"},
        {[this] { app().dispatch_action(EmailUs{}); }, platform::kFeedbackMail,
         "could not start a mail program: write to feedback@penloft.app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        for (const bool opens : {true, false}) {
            platform_->urls_open = opens;
            platform_->opened_urls.clear();
            // Read before the dispatch, since a successful open must leave the notice alone. In
            // the mail case the failed docs notice is still showing at that point, and it has to
            // stay until the mail program fails too.
            const std::optional<std::string> before = shell_of(entry).notice();
            ::testing::internal::CaptureStderr();
            c.dispatch();
            run_events();
            (void)::testing::internal::GetCapturedStderr();
            EXPECT_EQ(platform_->opened_urls, std::vector<std::string>{std::string(c.url)});
            EXPECT_EQ(shell_of(entry).notice(),
                      opens ? before : std::optional<std::string>(c.notice));
        }
    }
}

TEST_F(AppCommandsTest, QuitWithNoWindowQuitsOrRestartsWhenARestartWaits) {
    platform::register_app_commands(app());
    app().dispatch_action(Quit{});
    EXPECT_EQ(platform_->quits, 1);
    EXPECT_EQ(platform_->restarts, 0);
    // The mark alone turns the next Quit into a restart. It is used up on the way, so it cannot
    // turn a later Quit into another one.
    app().set_global(menus::Restarting{});
    app().dispatch_action(Quit{});
    EXPECT_EQ(platform_->restarts, 1);
    EXPECT_FALSE(app().has_global<menus::Restarting>());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::startup
