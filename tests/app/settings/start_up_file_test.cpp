// Start-up over a settings file that does not read: the last settings that read well come back
// from the data folder and telemetry stays off; a file that is no file at all (an endless device,
// a pipe no one writes) or one far past any real size is refused at once instead of holding
// start-up up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penloft/app/settings/startup.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/updates/small_files.h"
#include "tests/app/support/temp_folder.h"
#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"
#include "ui/kit/init.h"

namespace penloft::app::settings {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

struct Started {
    Settings settings;
    std::optional<std::string> problem;
};

// Each run of the program over the same settings and data folders.
struct StartUpFileTest : ::testing::Test {
    Started start() {
        ui::ManualDispatcher dispatcher;
        ui::App app{dispatcher, 1};
        ui::init(app);
        start_up(app, settings_folder, false, data_folder);
        return {current(app), problem(app)};
    }

    TempFolder folder;
    fs::path settings_folder = folder / "settings";
    fs::path data_folder = folder / "data";
    fs::path file = settings_folder / "settings.json";

    void SetUp() override {
        fs::create_directories(settings_folder);
        fs::create_directories(data_folder);
    }
};

constexpr std::string_view kBroken = R"({"telemetry": false ])";

// The defaults as `change` leaves them, with telemetry off.
Settings telemetry_off(const std::function<void(Settings&)>& change = {}) {
    Settings settings;
    settings.telemetry = false;
    if (change) change(settings);
    return settings;
}

TEST_F(StartUpFileTest, ABrokenFileBringsBackTheLastGoodSettingsWithTelemetryOff) {
    struct Case {
        std::string_view name;
        // What earlier runs found in the file, in order; none for a file that was not there.
        std::vector<std::optional<std::string_view>> earlier;
        Settings in_force;
    };
    const Case cases[] = {
        {"never read before", {}, telemetry_off()},
        {"read before",
         {R"({"appearance": "dark", "show_welcome": false})"},
         telemetry_off([](Settings& s) {
             s.show_welcome = false;
             s.appearance = Appearance::dark;
         })},
        {"read before with telemetry on",
         {R"({"telemetry": true, "show_context_bar": false})"},
         telemetry_off([](Settings& s) { s.show_context_bar = false; })},
        {"read, then broken at a start", {R"({"appearance": "light"})", kBroken},
         telemetry_off([](Settings& s) { s.appearance = Appearance::light; })},
        {"read, then deleted", {R"({"appearance": "dark"})", std::nullopt}, telemetry_off()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_folder);
        fs::create_directories(data_folder);
        for (const auto& text : c.earlier) {
            if (text) {
                write_file(file, *text);
            } else {
                fs::remove(file);
            }
            (void)start();
        }
        write_file(file, kBroken);
        const Started started = start();
        EXPECT_EQ(started.settings, c.in_force);
        ASSERT_TRUE(started.problem);
        EXPECT_TRUE(started.problem->starts_with("settings.json has an error (line 1, column 21: ")) << *started.problem;
    }
}

TEST_F(StartUpFileTest, AMendedFileIsInForceAgainAtTheNextStart) {
    write_file(file, R"({"appearance": "dark", "telemetry": false})");
    (void)start();
    write_file(file, kBroken);
    (void)start();
    write_file(file, R"({"appearance": "light"})");
    const Started mended = start();
    Settings light;
    light.appearance = Appearance::light;
    EXPECT_EQ(mended.settings, light);
    EXPECT_EQ(mended.problem, std::nullopt);
}

// A settings file, or a state file of the data folder, that is no file to read.
struct Hostile {
    std::string_view name;
    std::function<void(const fs::path&)> make;
    std::string_view why;
};

const Hostile kHostile[] = {
    {"a link to an endless device",
     [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, "it is not a regular file"},
    {"a named pipe no one writes", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
     "it is not a regular file"},
    {"a file past any real size",
     [](const fs::path& at) { write_file(at, "[" + std::string(50 << 20, ' ') + "]"); },
     "it is larger than 256 KB"},
};

TEST_F(StartUpFileTest, ASettingsFileThatIsNoFileToReadIsRefusedAtOnce) {
    for (const Hostile& hostile : kHostile) {
        SCOPED_TRACE(hostile.name);
        write_file(file, R"({"appearance": "dark"})");
        (void)start();
        fs::remove(file);
        hostile.make(file);
        const Started started = start();
        EXPECT_EQ(started.settings, telemetry_off([](Settings& s) { s.appearance = Appearance::dark; }));
        EXPECT_EQ(started.problem, "settings.json could not be read: " + std::string(hostile.why));
        fs::remove(file);
    }
}

TEST_F(StartUpFileTest, AStateFileThatIsNoFileToReadReadsAsMissing) {
    const fs::path state = data_folder / "view-state.json";
    for (const Hostile& hostile : kHostile) {
        SCOPED_TRACE(hostile.name);
        hostile.make(state);
        EXPECT_EQ(updates::read_small_file(state), std::nullopt);
        fs::remove(state);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::settings
