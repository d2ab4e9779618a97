// A document window after start-up over a settings.json that does not read, or is no file to
// read at all: the last good settings are in force with telemetry off, both the document window
// and the Settings window say what is wrong, a typed key reaches the document and a save lands,
// and memory stays bounded.
#include <sys/stat.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "penloft/app/settings/startup.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/settings/window/open.h"
#include "window_on_a_file.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;

struct HostileSettingsFile {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string problem_start;

    friend void PrintTo(const HostileSettingsFile& file, std::ostream* out) { *out << file.name; }
};

class HostileSettingsWindowTest : public WindowOnAFileTest,
                                  public ::testing::WithParamInterface<HostileSettingsFile> {};

TEST_P(HostileSettingsWindowTest, TheLastGoodSettingsHoldWithTelemetryOffAndTheWindowAnswers) {
    const fs::path settings_folder = *folder_ / "settings";
    const fs::path data_folder = *folder_ / "data";
    fs::create_directories(settings_folder);
    fs::create_directories(data_folder);
    // An earlier run read a file that turned telemetry on.
    write_file(data_folder / settings::kLastGoodFileName, R"({"appearance": "dark", "telemetry": true})");
    GetParam().make(settings_folder / settings::kFileName);
    const uint64_t peak_before = peak_resident_bytes();
    settings::start_up(app(), settings_folder, false, data_folder);

    const settings::Settings in_force = settings::current(app());
    EXPECT_EQ(in_force.appearance, settings::Appearance::dark);
    EXPECT_EQ(in_force.telemetry, false);
    const auto problem = settings::problem(app());
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->starts_with(GetParam().problem_start)) << *problem;

    show_file_with("Words kept through it all.");
    EXPECT_TRUE(window().frame_record()->holds("status-bar", "settings-problem-notice"));
    type_and_save();
    EXPECT_EQ(text(), "Words kept through it all.k");
    settings::window::open(false, app());
    const auto settings_window = settings::window::open_window(app());
    ASSERT_TRUE(settings_window);
    ui::Window& shown = *app().find_window(*settings_window);
    shown.record_frames(true);
    shown.draw();
    EXPECT_TRUE(shown.frame_record()->find("settings-problem-alert"));
    EXPECT_TRUE(ui::find_accessible(shown.access_tree(), ui::AccessRole::button, "Open Settings File"));
    const uint64_t peak_after = peak_resident_bytes();
    EXPECT_LT(peak_after - peak_before, memory_bound) << peak_after - peak_before;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileSettingsWindowTest,
    ::testing::Values(
        HostileSettingsFile{"Broken", [](const fs::path& at) { write_file(at, R"({"telemetry": true ])"); },
                            "settings.json has an error (line 1, column 20: "},
        HostileSettingsFile{"LinkToDevZero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
                            "settings.json could not be read: it is not a regular file"},
        HostileSettingsFile{"NamedPipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
                            "settings.json could not be read: it is not a regular file"},
        HostileSettingsFile{"ArrayOf50MB",
                            [](const fs::path& at) { write_file(at, "[" + std::string(50 << 20, ' ') + "]"); },
                            "settings.json could not be read: it is larger than 256 KB"}),
    [](const ::testing::TestParamInfo<HostileSettingsFile>& file) { return file.param.name; });

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
