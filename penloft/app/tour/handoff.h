// The last step of a --drive run's start-up: it says the window is open and which face the
// document is set in, names the run's two output files inside the run's private folder, and
// starts the main script on the first window. Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penloft/app/startup/folders.h"
#include "ui/window/window_id.h"

namespace ui {
class App;
}

namespace penloft::app::tour {

struct DriveOutputs {
    std::filesystem::path document;  // "penloft-drive-<pid>.penloft.json"
    std::filesystem::path binary;    // "penloft-drive-<pid>.penloft"
};

// In the run's private folder, named by the process number.
DriveOutputs drive_outputs(const std::filesystem::path& run_folder, long pid);

// "drive: face   the penloft is set in <family>; of its stack the machine has [...]"
std::string face_line(const std::string& family, const std::vector<std::string>& installed);

// `run_folder` is the scripted run's private folder, none when it could not be made (the run
// then says its outputs cannot be written and goes on).
void hand_off_scripted_run(ui::App& app, ui::WindowId window, const startup::FolderEnvironment& environment,
                           const std::optional<std::filesystem::path>& run_folder, bool shots);

}  // namespace penloft::app::tour
