/*
 * Runs the settings against a real event loop and temporary folders, and checks that changes take
 * effect while the program runs. The fixture builds an app over an offscreen platform whose light
 * or dark choice the tests control, and a polling helper both pumps events and measures delays.
 * Some cases change the settings file on disk and wait for it to be in force; others call the
 * setters or change the desktop and look at the theme and document views at once. start_up has to
 * run before a case relies on the settings.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "penloft/app/settings/apply.h"
#include "penloft/app/settings/startup.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/app/startup/theme.h"
#include "penloft/app/startup/typefaces.h"
#include "penloft/canvas/document/document_view.h"
#include "tests/app/support/temp_folder.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/kit/theme.h"

namespace penloft::app::settings {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempFolder;
using testing::write_file;

// The desktop's light or dark choice, as the test sets it.
class DesktopAppearance final : public ui::AppearanceSource {
public:
    ui::Appearance current() const override { return current_; }
    // One observer is held at a time; setting another replaces it.
    void set_observer(std::function<void(ui::Appearance)> changed) override { changed_ = std::move(changed); }
    // The new value is stored before the observer is called, so an observer that asks current()
    // gets the new choice. With no observer set, the change is only remembered.
    void change(ui::Appearance appearance) {
        current_ = appearance;
        if (changed_) changed_(appearance);
    }

private:
    ui::Appearance current_ = ui::Appearance::light;
    std::function<void(ui::Appearance)> changed_;
};

// The settings over the Qt platform's event loop, offscreen, as the program runs them.
class SettingsLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt keeps referring to the argument count and array for as long as its application object
        // lives, so they are static and not locals of SetUp.
        static char program_name[] = "app_tests";
        static char* arguments[] = {program_name, nullptr};
        static int argument_count = 1;
        auto desktop = std::make_unique<DesktopAppearance>();
        // The raw pointer is taken before ownership moves into the platform options; the tests use
        // it to change the desktop's choice later.
        desktop_ = desktop.get();
        platform_ = ui::backend_qt::make_qt_platform(
            argument_count, arguments, ui::backend_qt::QtPlatformOptions{.appearance = std::move(desktop), .dialogs = nullptr});
        app_ = std::make_unique<ui::App>(*platform_);
        ui::init(*app_);
        startup::set_up_typefaces(*app_);
    }
    void TearDown() override {
        // The app was built over *platform_, so it goes first.
        app_.reset();
        platform_.reset();
    }

    // Runs the event loop until `done` holds or `limit` has passed; answers how long it took.
    std::optional<Clock::duration> time_until(const std::function<bool()>& done,
                                              Clock::duration limit = 3s) {
        const auto start = Clock::now();
        // The condition is tried before each 2 ms slice of events, so a state that already holds
        // is answered without waiting. A condition that is false throughout turns the call into a
        // plain wait that still pumps events, as the tests use it with 20 to 100 ms.
        while (Clock::now() - start < limit) {
            if (done()) return Clock::now() - start;
            ui::backend_qt::process_events_for(2ms);
        }
        return std::nullopt;
    }
    Settings in_force() { return current(*app_); }

    // Not owned: it points into what the platform was given, and must not be used after platform_
    // is reset.
    DesktopAppearance* desktop_ = nullptr;
    std::unique_ptr<ui::Platform> platform_;
    std::unique_ptr<ui::App> app_;
    TempFolder folder;
};

std::chrono::milliseconds ms(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration);
}

TEST_F(SettingsLiveTest, ASaveInPlaceOrByRenameIsInForceWithin300ms) {
    const auto file = folder / "settings.json";
    ::testing::internal::CaptureStderr();
    // The capture of stderr has to be on already, because the first line looked for below names
    // the settings file.
    start_up(*app_, folder.path(), true);
    // Let the watcher start before the first save.
    (void)time_until([] { return false; }, 50ms);

    write_file(file, R"({"appearance": "dark"})");
    const auto in_place = time_until([&] { return in_force().appearance == Appearance::dark; });
    ASSERT_TRUE(in_place.has_value());
    // The wait may last 3 s though the bound is 300 ms, so a slow reload fails with its measured
    // time and not merely as a timeout.
    EXPECT_LT(*in_place, 300ms) << ms(*in_place).count();
    EXPECT_TRUE(ui::theme(*app_).is_dark());

    // Saves as some editors do: a complete file is written under another name, then renamed over
    // the old one.
    write_file(folder / ".settings.json.swp", R"({"appearance": "light", "show_welcome": false})");
    std::filesystem::rename(folder / ".settings.json.swp", file);
    const auto renamed = time_until([&] { return in_force().appearance == Appearance::light; });
    ASSERT_TRUE(renamed.has_value());
    EXPECT_LT(*renamed, 300ms) << ms(*renamed).count();

    std::filesystem::remove(file);
    // With the file gone, the settings must return to the unset state, not keep the last values
    // read.
    const auto removed = time_until([&] { return in_force() == Settings{}; });
    ASSERT_TRUE(removed.has_value());
    EXPECT_LT(*removed, 300ms) << ms(*removed).count();

    const std::string said = ::testing::internal::GetCapturedStderr();
    // These texts stop after the welcome value, so they match only the start of each line in
    // force; what follows it is not checked here.
    const std::string lines[] = {
        "settings: file " + file.string() + "\n",
        "settings: in force appearance Dark \xC2\xB7 composer face None \xC2\xB7 telemetry true \xC2\xB7 welcome true",
        "settings: in force appearance Light \xC2\xB7 composer face None \xC2\xB7 telemetry true \xC2\xB7 welcome false",
        "settings: in force appearance System \xC2\xB7 composer face None \xC2\xB7 telemetry true \xC2\xB7 welcome true",
    };
    // Each search starts after the previous match, so the lines must come in this order, while
    // other output may lie between them.
    size_t at = 0;
    for (const auto& line : lines) {
        const size_t found = said.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << said;
        at = found + line.size();
    }
}

TEST_F(SettingsLiveTest, AMissingFolderIsLookedForEveryTwoSecondsThenWatched) {
    const auto settings_folder = folder / "not yet";
    start_up(*app_, settings_folder, false);
    (void)time_until([] { return false; }, 100ms);
    std::filesystem::create_directory(settings_folder);
    write_file(settings_folder / "settings.json", R"({"telemetry": false})");
    // An unset telemetry is an empty optional and does not equal false, so this holds only once
    // the file has been read. The bound below is the 2 s between looks plus 200 ms.
    const auto found = time_until([&] { return in_force().telemetry == false; }, 4s);
    ASSERT_TRUE(found.has_value());
    EXPECT_LT(*found, 2200ms) << ms(*found).count();

    write_file(settings_folder / "settings.json", R"({"telemetry": true})");
    // Having just found the folder, a look every 2 s would come too late for the 300 ms bound, so
    // passing shows that the folder is now watched.
    const auto watched = time_until([&] { return in_force().telemetry == true; });
    ASSERT_TRUE(watched.has_value());
    EXPECT_LT(*watched, 300ms) << ms(*watched).count();
}

TEST_F(SettingsLiveTest, SystemFollowsTheDesktopWhileLightAndDarkHoldTheirOwn) {
    start_up(*app_, folder.path(), false);
    auto window = shell::open_document_window(*app_, shared::document::OpenDocument::new_untitled(1), {});
    ASSERT_TRUE(window.has_value()) << window.error();
    startup::theme::watch_appearance(*app_);
    (void)time_until([] { return false; }, 20ms);

    desktop_->change(ui::Appearance::dark);
    EXPECT_TRUE(ui::theme(*app_).is_dark());
    // A vibrant variant counts as its plain one: the theme turns light.
    desktop_->change(ui::Appearance::vibrant_light);
    EXPECT_FALSE(ui::theme(*app_).is_dark());

    set_appearance(*app_, Appearance::light);
    desktop_->change(ui::Appearance::dark);
    EXPECT_FALSE(ui::theme(*app_).is_dark());
    // The desktop went dark while light was set. Going back to system must pick that up at once,
    // without another change from the desktop.
    set_appearance(*app_, Appearance::system);
    EXPECT_TRUE(ui::theme(*app_).is_dark());

    // The first window gone, a later one still follows the desktop.
    auto later = shell::open_document_window(*app_, shared::document::OpenDocument::new_untitled(2), {});
    ASSERT_TRUE(later.has_value()) << later.error();
    (void)app_->update_window(window->window, [](ui::Window& first, ui::App&) { first.close(); });
    (void)time_until([] { return false; }, 20ms);
    // The desktop is still dark here, so the theme turns light only if closing the first window
    // left the observer working.
    desktop_->change(ui::Appearance::light);
    EXPECT_FALSE(ui::theme(*app_).is_dark());
}

TEST_F(SettingsLiveTest, TheComposerFamilyReachesEveryDocumentView) {
    start_up(*app_, folder.path(), false);
    auto window = shell::open_document_window(*app_, shared::document::OpenDocument::new_untitled(1), {});
    ASSERT_TRUE(window.has_value()) << window.error();
    // Reads the style afresh on each call, so the same lambda shows the face before and after a
    // change.
    const auto face_of_view = [&] {
        return *window->shell.read(*app_).document_view().read(*app_).style().font_family;
    };

    set_composer_font_family(*app_, "DejaVu Sans");
    EXPECT_EQ(face_of_view(), "DejaVu Sans");
    EXPECT_EQ(app_->global<startup::ComposerFace>().missing_family, std::nullopt);

    // A family that is not installed falls back to DejaVu Sans Mono, and the name asked for is
    // kept in missing_family. The advance ratio must be the fallback's, between 0.592 and 0.612.
    set_composer_font_family(*app_, "Penloft Test No Such Mono");
    EXPECT_EQ(face_of_view(), "DejaVu Sans Mono");
    EXPECT_EQ(app_->global<startup::ComposerFace>().missing_family, "Penloft Test No Such Mono");
    EXPECT_NEAR(app_->global<startup::ComposerFace>().advance_ratio, 0.602f, 0.01f);

    // Set before the second window opens, so that window has to take the face at its opening and
    // not from a later change.
    set_composer_font_family(*app_, "DejaVu Sans");
    auto later = shell::open_document_window(*app_, shared::document::OpenDocument::new_untitled(2), {});
    ASSERT_TRUE(later.has_value()) << later.error();
    EXPECT_EQ(*later->shell.read(*app_).document_view().read(*app_).style().font_family, "DejaVu Sans");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::settings
