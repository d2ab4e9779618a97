// The task that keeps the settings file in force while the program runs: it watches the settings
// folder and reloads after each burst of changes; while the folder is missing, or cannot be
// watched, it reloads every two seconds until it can watch again. Spawned once at start-up and
// detached; main thread only.
#pragma once

#include <chrono>
#include <filesystem>

#include "ui/core/task.h"

namespace ui {
class AsyncApp;
}

namespace penloft::app::settings::watch {

// How long a burst of notifications is gathered into one reload.
inline constexpr std::chrono::milliseconds kSettleTime{100};
// How often a folder that cannot be watched is looked at again.
inline constexpr std::chrono::seconds kPollInterval{2};

ui::Task<void> watcher_task(std::filesystem::path folder, ui::AsyncApp cx);

}  // namespace penloft::app::settings::watch
