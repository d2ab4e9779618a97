// Putting the settings in force at start-up, before the first window opens: a new Store for the
// settings folder's "settings.json", the defaults applied, the file read, and the task that keeps
// it in force. Main thread only.
#pragma once

#include <filesystem>
#include <optional>

namespace ui {
class App;
}

namespace penloft::app::settings {

// Without a folder there is no file: the defaults stay. A scripted run reports every change and
// says which file is in use ("settings: file <path>", or "settings: none, there is no config
// directory") on standard error. The data folder keeps a copy of the last settings that read
// well, which comes into force when the file does not read at start-up (see `recall_last_good`).
void start_up(ui::App& app, const std::optional<std::filesystem::path>& settings_folder, bool scripted,
              const std::optional<std::filesystem::path>& data_folder = std::nullopt);

}  // namespace penloft::app::settings
