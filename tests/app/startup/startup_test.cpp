/*
 * Takes the parts of start-up one by one, without a window: milestone lines, settings, theme,
 * welcome hints, first document, usage counts and the texts of a scripted run. Tests that need an
 * app use StartupAppTest, which sets up the kit over a manual dispatcher and gives them a
 * temporary folder; the others call plain functions on values. Settings and counts are checked by
 * reading back the files they leave behind.
 */
#include <gtest/gtest.h>

#include "penloft/app/startup/first_document.h"
#include "penloft/app/startup/launch.h"
#include "penloft/app/settings/apply.h"
#include "penloft/app/settings/startup.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/startup/stopwatch.h"
#include "penloft/app/startup/theme.h"
#include "penloft/app/startup/welcome.h"
#include "penloft/app/telemetry/startup.h"
#include "penloft/app/tour/handoff.h"
#include "penloft/app/updates/small_files.h"
#include "penloft/canvas/palette.h"
#include "tests/app/support/temp_folder.h"
#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"
#include "ui/input/keymap.h"
#include "ui/kit/init.h"
#include "ui/kit/theme.h"

namespace penloft::app::startup {
namespace PENLOFT_FILE_LOCAL {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(StopwatchTest, WritesMilestonesWithOneDecimalAndWholeWallMilliseconds) {
    using namespace std::chrono;
    const auto wall = system_clock::time_point(milliseconds(1'700'000'000'123));
    // 32,650 microseconds come out as 32.6 and not 32.7. Below, times before zero are shown as
    // zero, both the elapsed time and the wall clock.
    EXPECT_EQ(milestone_line("opened", microseconds(32'650), wall),
              "startup: opened at 32.6 ms (wall 1700000000123)");
    EXPECT_EQ(milestone_line("main", -milliseconds(3), system_clock::time_point(-milliseconds(5))),
              "startup: main at 0.0 ms (wall 0)");
    ::testing::internal::CaptureStdout();
    // A stopwatch made with its defaults is off, so ordinary runs print no milestones.
    milestone(Stopwatch{}, "running");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

struct StartupAppTest : ::testing::Test {
    void SetUp() override { ui::init(app); }
    // Declared before the app, which is built on it and so has to be destroyed first.
    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
    TempFolder folder;
};

TEST_F(StartupAppTest, TurningTheWelcomeOffKeepsTheOtherKeysOfTheFile) {
    // The "extra" key means nothing to the program. It stands for whatever else a user keeps in
    // the file, which a write must carry over.
    write_file(folder / "settings.json", R"({"appearance": "dark", "extra": [1, 2]})");
    settings::start_up(app, folder.path(), false);
    settings::set_show_welcome(app, false);
    EXPECT_EQ(settings::current(app).show_welcome, false);
    const auto written = settings::parse(read_file(folder / "settings.json"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->show_welcome, false);
    EXPECT_EQ(written->appearance, settings::Appearance::dark);
    // Searches the raw text, because the check is on the file and not on what parsing makes of it.
    EXPECT_NE(read_file(folder / "settings.json").find("\"extra\""), std::string::npos);

    settings::set_telemetry(app, false);
    // A second change goes to the same file, this time for another key.
    EXPECT_EQ(settings::parse(read_file(folder / "settings.json"))->telemetry, false);
}

TEST_F(StartupAppTest, AScriptedRunSaysWhichSettingsFileItUses) {
    ::testing::internal::CaptureStderr();
    settings::start_up(app, folder.path(), true);
    // Without a folder the run still starts, and it says that there is no file.
    settings::start_up(app, std::nullopt, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "settings: file " + (folder / "settings.json").string() +
                  "\nsettings: none, there is no config directory\n");
    ::testing::internal::CaptureStderr();
    // There is no settings file at this point, so the change holds for the run alone. The line
    // lists the settings in force, with telemetry shown as true although nothing has set it.
    settings::set_show_welcome(app, false);
    EXPECT_EQ(settings::current(app).show_welcome, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "settings: in force appearance System \xC2\xB7 composer face None \xC2\xB7 telemetry true "
              "\xC2\xB7 welcome false \xC2\xB7 context bar true \xC2\xB7 problem None\n");
}

TEST(ThemeTest, ChoosesDarkFromTheSettingOrTheDesktop) {
    struct Case {
        settings::Appearance appearance;
        ui::Appearance desktop;
        bool dark;
    };
    // A fixed setting overrules the desktop in both directions. With system the desktop decides,
    // and its vibrant variants count as dark or light like the plain ones.
    const Case cases[] = {
        {settings::Appearance::dark, ui::Appearance::light, true},
        {settings::Appearance::light, ui::Appearance::dark, false},
        {settings::Appearance::system, ui::Appearance::vibrant_dark, true},
        {settings::Appearance::system, ui::Appearance::vibrant_light, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::is_dark(c.appearance, c.desktop), c.dark) << settings::file_word(c.appearance);
    }
}

TEST(ThemeTest, DarkTakesThePagesColoursAndBothHighlightMenusInTheAccent) {
    const canvas::Palette dark = canvas::Palette::make(true);
    ui::Theme theme_dark = ui::Theme::default_dark();
    // Turned off first, so that a true afterwards can come from customise alone.
    theme_dark.menu_highlight_in_accent = false;
    theme::customise(theme_dark);
    // Compared with the literal grey as well as with the palette, so a change to the palette
    // cannot slip through by moving both sides.
    EXPECT_EQ(theme_dark.colors.background, (ui::Hsla{0, 0, 38.0f / 255, 1}));
    EXPECT_EQ(theme_dark.colors.background, dark.background);
    EXPECT_EQ(theme_dark.colors.popover_background, dark.background);
    EXPECT_EQ(theme_dark.colors.title_bar_background, (ui::Hsla{0, 0, 20.0f / 255, 1}));
    EXPECT_EQ(theme_dark.colors.border, dark.ink.opacity(0.1f));
    EXPECT_EQ(theme_dark.colors.accent_background, dark.ink.opacity(0.1f));
    EXPECT_TRUE(theme_dark.menu_highlight_in_accent);

    ui::Theme theme_light = ui::Theme::default_light();
    // A second copy of the defaults to compare with, as customise changes its argument in place.
    // The light theme keeps its own background, where the dark one takes the page's.
    const ui::Theme untouched = ui::Theme::default_light();
    theme::customise(theme_light);
    EXPECT_EQ(theme_light.colors.background, untouched.colors.background);
    EXPECT_EQ(theme_light.colors.accent_background, untouched.colors.foreground.opacity(0.1f));
    EXPECT_TRUE(theme_light.menu_highlight_in_accent);
}

TEST_F(StartupAppTest, ApplyingSwitchesOnlyOnAChangeButAlwaysTellsTheViews) {
    ui::init(app);
    std::vector<bool> told;
    // Records each call, so that the last check can tell how often the views were told as well as
    // what.
    theme::set_view_follower(app, [&](bool dark, ui::App&) { told.push_back(dark); });
    theme::apply(true, app);
    EXPECT_TRUE(ui::theme(app).is_dark());
    EXPECT_EQ(ui::theme(app).colors.background, canvas::Palette::make(true).background);
    // Puts in a grey that no theme switch would produce. If the second apply(true) rebuilt the
    // theme, the grey would be gone; it stays, yet the follower is still called, which gives true,
    // true, false for three calls.
    ui::update_theme(app, [](ui::Theme& t) { t.colors.background = ui::Hsla{0.5f, 0.5f, 0.5f, 1}; });
    theme::apply(true, app);
    EXPECT_EQ(ui::theme(app).colors.background, (ui::Hsla{0.5f, 0.5f, 0.5f, 1}));
    theme::apply(false, app);
    EXPECT_FALSE(ui::theme(app).is_dark());
    EXPECT_EQ(told, (std::vector<bool>{true, true, false}));
}

// Fork and CycleNext are declared here under the names that the hints are looked up by, so the
// keymap can bind them without the real commands.
struct Fork : ui::ActionOf<Fork> {
    static constexpr std::string_view kName = "penloft::Fork";
};
struct CycleNext : ui::ActionOf<CycleNext> {
    static constexpr std::string_view kName = "penloft::CycleNext";
};

TEST(WelcomeTest, ShowsTheKeysBoundInThePenloftContext) {
    ui::Keymap keymap;
    // Fork is bound twice in "Penloft" and the later ctrl-alt-f is the one shown. CycleNext is
    // bound just in another context and CyclePrevious not at all, so three names give a single
    // hint.
    keymap.bind({*ui::KeyBinding::make("ctrl-alt-t", std::make_unique<Fork>(), "Penloft"),
                 *ui::KeyBinding::make("ctrl-k", std::make_unique<CycleNext>(), "Elsewhere"),
                 *ui::KeyBinding::make("ctrl-alt-f", std::make_unique<Fork>(), "Penloft")});
    const auto hints = welcome::bindings_for({"penloft::Fork", "penloft::CycleNext", "penloft::CyclePrevious"}, keymap);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_NE(hints[0].find('F'), std::string::npos) << hints[0];
    EXPECT_EQ(welcome::tour_keys().size(), 6u);
    EXPECT_EQ(welcome::tour_keys()[1].actions.size(), 2u);
}

TEST_F(StartupAppTest, AFirstDocumentThatDoesNotOpenGivesAnUntitledOneAndTheError) {
    ::testing::internal::CaptureStderr();
    FirstDocument first = open_first_document((folder / "missing.penloft").string());
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first.open_error);
    EXPECT_TRUE(first.open_error->starts_with("could not read ")) << *first.open_error;
    // The same text is printed and kept, so the window can show later what the terminal has
    // already said.
    EXPECT_EQ(said, "penloft: " + *first.open_error + "\n");
    EXPECT_EQ(first.document.window_title(), "Untitled \xe2\x80\x94 Penloft");

    FirstDocument none = open_first_document(std::nullopt);
    EXPECT_FALSE(none.open_error);
    // Still number 1, although the failed open above made an untitled document as well.
    EXPECT_EQ(none.document.untitled_number(), 1u);
}

TEST_F(StartupAppTest, ANamedDocumentThatOpensIsCountedAsOpenedOrImported) {
    telemetry::TelemetryLaunch counting;
    counting.installed_exe = folder / "bin" / "penloft";
    counting.data_folder = folder / "data";
    // Supplies default settings and, on the next line, an observer that has nothing to watch, so
    // the counting runs without the settings store.
    counting.settings = [](ui::App&) { return telemetry::TelemetrySettings{}; };
    counting.observe_settings = [](ui::App&, std::function<void(ui::App&)>) { return ui::Subscription(); };
    telemetry::start_telemetry(app, counting);

    // The upper-case ending is on purpose: the file must count as imported all the same.
    write_file(folder / "notes.MD", "Some notes\n");
    const FirstDocument imported = open_first_document((folder / "notes.MD").string());
    ASSERT_FALSE(imported.open_error);
    count_first_document(imported, true, app);
    // The flag says whether a path was named on the command line. With none named, the blank
    // document is not counted as created, and the named file below that fails to open is not
    // counted either.
    count_first_document(open_first_document(std::nullopt), false, app);
    ::testing::internal::CaptureStderr();
    count_first_document(open_first_document((folder / "gone.penloft").string()), true, app);
    (void)::testing::internal::GetCapturedStderr();
    // Forces the small files out to disk; without it the tally might not be there to read yet.
    updates::flush_small_files();
    const std::string tally = read_file(folder / "data" / "telemetry.json");
    EXPECT_NE(tally.find("\"document.imported\": 1"), std::string::npos) << tally;
    EXPECT_EQ(tally.find("document.opened"), std::string::npos) << tally;
    EXPECT_EQ(tally.find("document.created"), std::string::npos) << tally;
}

TEST(ScriptedHandoffTest, NamesTheFaceAndTheOutputs) {
    using tour::drive_outputs;
    using tour::DriveOutputs;
    using tour::face_line;
    // The faces found are listed in the order given, in quotes and brackets, and an empty list
    // still prints its brackets.
    EXPECT_EQ(face_line("DejaVu Sans Mono", {"Berkeley Mono", "DejaVu Sans Mono"}),
              "drive: face   the penloft is set in DejaVu Sans Mono; of its stack the machine has "
              "[\"Berkeley Mono\", \"DejaVu Sans Mono\"]");
    EXPECT_EQ(face_line("X", {}), "drive: face   the penloft is set in X; of its stack the machine has []");
    // The number goes into the file names while the folder is used as it was given. The two
    // outputs differ in their ending alone.
    const DriveOutputs outputs = drive_outputs("/t/penloft-drive-77", 77);
    EXPECT_EQ(outputs.document, "/t/penloft-drive-77/penloft-drive-77.penloft.json");
    EXPECT_EQ(outputs.binary, "/t/penloft-drive-77/penloft-drive-77.penloft");
    EXPECT_EQ(fatal_message("no display"),
              "Penloft couldn't open its window, so it has to close.\n\nThe system said: no display");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::startup
