// The launch: what runs once the platform is ready, in a fixed order, until the first window
// is open and the run's optional work has started: the kit, typefaces and theme, folders and
// settings, the program's commands, usage counting, the view state, the first document and its
// window, the paths the desktop asked for, the welcome sheet and the update check. Main thread
// only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "penloft/app/open_files/open_requests.h"
#include "penloft/app/startup/folders.h"
#include "penloft/app/startup/launch_args.h"
#include "penloft/app/startup/stopwatch.h"
#include "ui/window/window_id.h"

namespace ui {
class App;
}

namespace penloft::app::startup {

// Starts a --drive run's script on the first window, given the run's private folder (none when
// it could not be made) and whether it takes pictures. The scripted run uses start-up, so the
// program hands it in.
using ScriptedRun = std::function<void(ui::App&, ui::WindowId, const FolderEnvironment&,
                                       const std::optional<std::filesystem::path>&, bool shots)>;

struct LaunchInputs {
    LaunchArgs args;
    Stopwatch stopwatch;
    std::shared_ptr<open_files::OpenRequests> requests;
    FolderEnvironment environment;
    // None: a --drive run opens its window and starts no script.
    ScriptedRun scripted_run;
};

inline constexpr int kWindowFailedExitCode = 1;

// Runs start-up; answers the exit code when the run must end at once (the first window did not
// open), after the line on standard error and, unless scripted, the message box.
std::optional<int> launch(ui::App& app, LaunchInputs inputs);

// "Penloft couldn't open its window, so it has to close.\n\nThe system said: <error>"
std::string fatal_message(std::string_view error);

}  // namespace penloft::app::startup
