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
// directory") on standard output.
void start_up(ui::App& app, const std::optional<std::filesystem::path>& settings_folder, bool scripted);

}  // namespace penloft::app::settings
