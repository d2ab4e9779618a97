// The updates' start-up step, which the launch calls once after the first window is open, and
// the Check for Updates command. Main thread only.
#pragma once

#include <filesystem>
#include <optional>

#include "penloft/app/updates/updater.h"
#include "ui/core/app.h"

namespace penloft::app::updates {

struct UpdatesLaunch {
    // --drive or --shots.
    bool scripted = false;
    // The running program's path when it runs from its installed location.
    std::optional<std::filesystem::path> installed_exe;
    // The data folder; none when it cannot be found.
    std::optional<std::filesystem::path> data_folder;
    // The "check_for_updates" setting: off, no check starts by itself.
    bool daily_check = true;
};

// Prints "updates: none, a scripted run never checks" on standard output in a scripted run, or
// "updates: not running from an installed app, so not checking" on standard error outside the
// installed location, and makes no Updater. Otherwise removes what the last update moved aside,
// reads "updates.json" (making and saving a fresh state when it is missing or damaged), sets the
// UpdaterGlobal and starts today's check unless the state records one for today or the daily
// check is off.
void start_updates(ui::App& app, const UpdatesLaunch& launch, UpdaterServices services);

// The handler of Check for Updates: a check the user asked for. Does nothing without an Updater,
// and says whether there was one, for the caller to count the check.
bool check_for_updates(ui::App& app);

}  // namespace penloft::app::updates
