/*
 * Opens the real settings window over a temporary settings folder and checks what a user's steps
 * do to the window, the settings in force and the file. Keys go through the window's own dispatch,
 * and results are read from the store or from the view. Closing the window and listing the font
 * families finish later on the Qt event loop, so those tests run events before they look. The last
 * test needs no window: it reads the built-in sample document and checks which takes are shown.
 */
#include <gtest/gtest.h>

#include "penloft/app/actions/actions.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/settings/startup.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/settings/window/open.h"
#include "penloft/app/settings/window/sample_document.h"
#include "penloft/app/settings/window/settings_window.h"
#include "penloft/app/telemetry/counting.h"
#include "tests/app/shell/shell_fixture.h"
#include "tests/app/support/temp_folder.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/input/keystroke.h"
#include "ui/kit/root.h"

namespace penloft::app::settings::window {
namespace PENLOFT_FILE_LOCAL {

using app::testing::read_file;
using app::testing::TempFolder;
using app::testing::write_file;

class SettingsWindowTest : public app::testing::ShellTest {
protected:
    // The base fixture goes first because app() comes from it. The key bindings are what let the
    // arrow keys reach the appearance row, and start_up points the store at settings.json in the
    // temporary folder.
    void SetUp() override {
        ShellTest::SetUp();
        app().bind_keys(keymap::appearance_choice_bindings());
        start_up(app(), folder.path(), false);
    }

    ui::Window& opened() {
        // open_window finds the window that is already open and makes none, so a test must call
        // open() first. The EXPECT does not stop the test, and the id is used right after it.
        const auto id = window::open_window(app());
        EXPECT_TRUE(id.has_value());
        return *app().find_window(*id);
    }
    ui::Entity<SettingsWindow> view_of(ui::Window&) { return *open_view(app()); }
    void press(ui::Window& window, std::string_view key) {
        // Draws before each key, so that the key is dispatched against a frame that shows the
        // latest focus and choice. In the test of arrows outside the row this is also the window's
        // first draw.
        window.draw();
        (void)window.dispatch_keystroke(*ui::Keystroke::parse(key));
    }

    TempFolder folder;
};

TEST_F(SettingsWindowTest, OneWindowOnlyAndAScriptedRunLeavesItWhereItStands) {
    ::testing::internal::CaptureStderr();
    // The flag marks a scripted run. The captured text is compared whole, so any other line on
    // stderr would fail the test too.
    open(true, app());
    open(true, app());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "settings: window opened\n"
              "settings: window already open; a scripted run leaves it where it stands\n");
    EXPECT_EQ(app().windows().size(), 1u);
    const auto first = *window::open_window(app());

    // An ordinary second opening also keeps to the one window.
    open(false, app());
    EXPECT_EQ(app().windows().size(), 1u);
    (void)app().update_window(first, [](ui::Window& window, ui::App& cx) {
        (void)cx;
        window.close();
    });
    // The close is completed by Qt events. Without this short run of the loop the lookup below
    // could still find the old window.
    ui::backend_qt::process_events_for(std::chrono::milliseconds(20));
    EXPECT_EQ(window::open_window(app()), std::nullopt);
    open(false, app());
    ASSERT_TRUE(window::open_window(app()).has_value());
    // A different id shows that a new window was made rather than the closed one brought back.
    EXPECT_NE(*window::open_window(app()), first);
}

TEST_F(SettingsWindowTest, OpeningCountsUnlessTelemetryIsTurnedOff) {
    telemetry::Counting counting;
    // A fixed day puts both counts under one date, so opened_count can read the first day alone.
    counting.tally.today = [] {
        return telemetry::Date{std::chrono::year(2026), std::chrono::December, std::chrono::day(16)};
    };
    // The callback reads the store each time it is called, so the set_telemetry call further down
    // takes effect without a new Counting.
    counting.settings = [](ui::App& cx) {
        telemetry::TelemetrySettings read;
        read.telemetry = current(cx).telemetry;
        return read;
    };
    app().set_global(std::move(counting));
    const auto opened_count = [&] {
        auto& days = app().global<telemetry::Counting>().tally.days;
        // With no day yet the count is 0. Indexing adds a missing name as zero, so a day without
        // this event also answers 0.
        return days.empty() ? 0u : days.begin()->second["settings.opened"];
    };
    // Opening and finding it open both count, while the setting is unset.
    open(false, app());
    open(false, app());
    EXPECT_EQ(opened_count(), 2u);
    set_telemetry(app(), false);
    open(false, app());
    EXPECT_EQ(opened_count(), 2u);
}

TEST_F(SettingsWindowTest, ArrowsInTheAppearanceRowStepAndStopAtTheEnds) {
    open(false, app());
    ui::Window& window = opened();
    window.draw();
    // The arrows work on the row only while one of its choices has the focus. The setting is still
    // unset here, and the first step right gives light, so unset stands at system.
    view_of(window).read(app()).appearance_focus(Appearance::system).focus(window.focus());
    // Three presses for two steps: the last stays on dark instead of wrapping round to system. The
    // way back does the same at the other end.
    const Appearance after_right[] = {Appearance::light, Appearance::dark, Appearance::dark};
    for (const Appearance expected : after_right) {
        press(window, "right");
        EXPECT_EQ(current(app()).appearance, expected);
    }
    // Each step is saved as it is made, so the file already holds the last choice.
    EXPECT_EQ(read_file(folder / "settings.json"), "{\n  \"appearance\": \"dark\"\n}\n");
    const Appearance after_left[] = {Appearance::light, Appearance::system, Appearance::system};
    for (const Appearance expected : after_left) {
        press(window, "left");
        EXPECT_EQ(current(app()).appearance, expected);
    }
    // The keyboard follows the choice.
    EXPECT_TRUE(view_of(window).read(app()).appearance_focus(Appearance::system).is_focused(window.focus()));
}

TEST_F(SettingsWindowTest, ArrowsOutsideTheAppearanceRowChangeNothing) {
    open(false, app());
    ui::Window& window = opened();
    press(window, "right");
    // Still unset, not system: the key must not even write down the default.
    EXPECT_EQ(current(app()).appearance, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json"));
}

TEST_F(SettingsWindowTest, TheTypefaceSelectFollowsTheFaceInForce) {
    open(false, app());
    ui::Window& window = opened();
    // The families are listed once the window has drawn.
    window.draw();
    // Waits up to 50 times 10 ms, about half a second, and stops as soon as the list is there. The
    // ASSERT below reports a list that never came.
    for (int i = 0; i < 50 && !view_of(window).read(app()).families(); ++i) {
        ui::backend_qt::process_events_for(std::chrono::milliseconds(10));
    }
    const auto& families = view_of(window).read(app()).families();
    ASSERT_TRUE(families.has_value());
    std::vector<std::string> names;
    for (const auto& item : *families) names.push_back(*item.family);
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans Mono"), names.end());
    // A proportional family is never offered.
    EXPECT_EQ(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());

    const auto selected_name = [&]() -> std::optional<std::string> {
        const auto& select = view_of(window).read(app()).font_select();
        const std::string* label = select->read(app()).selected_label(app());
        return label ? std::optional<std::string>(*label) : std::nullopt;
    };
    // With no family in the settings, the select shows the face the composer falls back to.
    EXPECT_EQ(selected_name(), "DejaVu Sans Mono");
    write_file(folder / "settings.json", R"({"composer_font_family": "No Such Mono"})");
    reload(app());
    // A family that is not in the list selects no row, but its name stays visible as the
    // placeholder, so the user can see what the file asks for.
    EXPECT_EQ(selected_name(), std::nullopt);
    EXPECT_EQ(view_of(window).read(app()).font_select()->read(app()).placeholder(), "No Such Mono");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::settings::window

namespace penloft::app::settings::window {
namespace PENLOFT_FILE_LOCAL {

TEST(SettingsSampleTest, TheSampleReadsWithOneTakeShownAtEachChoicePoint) {
    // The exact size and the search for CRLF would both fail if a tool converted the line endings
    // of the sample.
    EXPECT_EQ(sample_document_text().size(), 4363u);
    EXPECT_NE(sample_document_text().find("\r\n"), std::string_view::npos);
    const auto reading = read_sample_document();
    ASSERT_NE(reading, nullptr);
    const std::string& text = reading->shown->text;
    struct Shown {
        std::string_view words;
        bool shown;
    };
    // Phrases of takes that are not shown are listed as well, since a reading that ran all takes
    // together would pass a check of the shown ones alone.
    const Shown cases[] = {
        {"Mara stepped onto the quay", true},     // a1v1, chosen
        {"came ashore like a rumour", false},     // a1v2
        {"ironed flat as paper", true},           // a2v1
        {"was called Patience", false},           // a2v3
        {"Mara counted the names", false},        // a3v1: a3 shows its second take,
        {"ran a finger down the columns", true},  // whose choice point a4
        {"her mother's hand", true},              // shows its first take
        {"whispered", false},
        {"taken a room for the week", true},      // a5v2
        {"booked the ferry home", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text.find(c.words) != std::string::npos, c.shown) << c.words;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::settings::window
