// The last step of a --drive run's start-up: it says the window is open and which face the
// document is set in, and claims the run's two output files in the temporary folder for this
// user. This build carries no script to drive, so the run then ends after its first frame.
// Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "penloft/app/startup/folders.h"
#include "ui/window/window_id.h"

namespace ui {
class App;
}

namespace penloft::app::startup {

struct DriveOutputs {
    std::filesystem::path document;  // "penloft-drive-<pid>.penloft.json"
    std::filesystem::path binary;    // "penloft-drive-<pid>.penloft"
};

DriveOutputs drive_outputs(const FolderEnvironment& environment);

// "drive: face   the penloft is set in <family>; of its stack the machine has [...]"
std::string face_line(const std::string& family, const std::vector<std::string>& installed);

void hand_off_scripted_run(ui::App& app, ui::WindowId window, const FolderEnvironment& environment,
                           bool shots);

}  // namespace penloft::app::startup
