// The scripted run's settings step: the settings key opens one Settings window, the arrow keys
// move its appearance choice, the keyboard picks a typeface and switches usage data off, and three
// texts written over the settings file (a broken one, a mended one, one naming a typeface the
// machine lacks) must each be taken in by the settings watcher within 5 s. It ends by closing the
// Settings window and does not put the settings file back. Main thread only; one task of the run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_settings_window {

// The three texts the step writes over the settings file, in the order written.
extern const std::string_view kBroken;
extern const std::string_view kMended;
extern const std::string_view kFace;

// Writes `text` to the settings file's sibling ending in "json.swp" (its folders made first) and
// renames it over the file, so that a reader never sees half of it. Failures are silent; a write
// that fails renames nothing.
void write_settings(const std::filesystem::path& file, std::string_view text);

// Whether the settings text holds the telemetry member as false, spelled with one space.
bool file_holds_telemetry_off(const std::optional<std::string>& text);
// Whether `file` lies outside `config_folder` (true for no config folder), so that a run writes
// a file of its own and never the user's.
bool outside_config_folder(const std::filesystem::path& file,
                           const std::optional<std::filesystem::path>& config_folder);
// The measure the probe prints: 65 cells of `advance_ratio` em at `size` px, in 32-bit floats.
float measure(float advance_ratio, float size);

ui::Task<void> run(Run run);

}  // namespace penloft::app::tour::the_settings_window
