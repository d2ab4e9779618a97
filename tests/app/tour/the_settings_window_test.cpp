// The settings step's file writes and what its lines read of the file and its place.
#include "penloft/app/tour/steps/the_settings_window.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "step_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;

// The first write finds no "deep" folder and has to create it; the later ones replace an existing
// file. After each write the content must match byte for byte and the .swp sibling must be gone,
// since the rename moves it onto the target.
TEST(TheSettingsStep, WritesThroughASiblingRenamedOverTheFileAndMakesItsFolder) {
    const TempFolder folder;
    const fs::path file = folder / "deep" / "settings.json";
    for (const std::string_view text :
         {tour::the_settings_window::kBroken, tour::the_settings_window::kMended,
          tour::the_settings_window::kFace}) {
        tour::the_settings_window::write_settings(file, text);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
        EXPECT_FALSE(fs::exists(folder / "deep" / "settings.json.swp"));
    }
    // These lengths are in bytes, so even a change of spacing in one of the texts shows up here.
    EXPECT_EQ(tour::the_settings_window::kBroken.size(), 30u);
    EXPECT_EQ(tour::the_settings_window::kMended.size(), 28u);
    EXPECT_EQ(tour::the_settings_window::kFace.size(), 69u);

    // A sibling that cannot be written renames nothing over the file.
    fs::create_directories(folder / "deep" / "settings.json.swp");
    // A folder now occupies the sibling's path, so opening it for writing fails. The file must
    // still hold kFace, the last text the loop wrote.
    tour::the_settings_window::write_settings(file, "{}\n");
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              tour::the_settings_window::kFace);
}

TEST(TheSettingsStep, ReadsTheFileAndItsPlaceAsTheProbeLinesSayThem) {
    using tour::the_settings_window::file_holds_telemetry_off;
    using tour::the_settings_window::outside_config_folder;
    // The match depends on spacing: the same setting without a space after the colon is valid JSON
    // but is not recognised. A missing file counts as not holding it.
    EXPECT_TRUE(file_holds_telemetry_off("{\n  \"telemetry\": false\n}\n"));
    EXPECT_FALSE(file_holds_telemetry_off("{\"telemetry\":false}"));
    EXPECT_FALSE(file_holds_telemetry_off("{\"telemetry\": true}"));
    EXPECT_FALSE(file_holds_telemetry_off(std::nullopt));

    // Paths are compared by component after "." is resolved. That keeps penloft-old outside
    // although its text begins with the config folder's, and without a config folder everything
    // tried here is outside.
    const fs::path config = "/home/writer/.config/penloft";
    EXPECT_FALSE(outside_config_folder(config / "settings.json", config));
    EXPECT_FALSE(outside_config_folder("/home/writer/.config/penloft/./settings.json", config));
    EXPECT_TRUE(outside_config_folder("/home/writer/runs/penloft-drive-7/settings.json", config));
    EXPECT_TRUE(outside_config_folder("/home/writer/.config/penloft-old/settings.json", config));
    EXPECT_TRUE(outside_config_folder(config / "settings.json", std::nullopt));

    // Formatting without decimals absorbs the small error that comes from 0.6f having no exact
    // binary form.
    EXPECT_EQ(fmt::format("{:.0f}", tour::the_settings_window::measure(0.6f, 18)), "702");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
