// The settings start-up needs, read from "settings.json" in the configuration folder: the
// appearance, the telemetry opt-in and whether the welcome sheet shows. An application global
// until the settings window and its watcher take this over. Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ui {
class App;
}

namespace penloft::app::startup {

struct Settings {
    // "system", "light" or "dark"; left out counts as "system".
    std::optional<std::string> appearance;
    // Left out counts as on, for both.
    std::optional<bool> telemetry;
    std::optional<bool> show_welcome;
};

struct SettingsStore {
    // None without a configuration folder.
    std::optional<std::filesystem::path> file;
    Settings current;
};

// Reads the file leniently (comments allowed; a missing, unreadable or broken file, or a key of
// the wrong kind, leaves defaults) and sets the global. A scripted run says which file is in
// use: "settings: file <path>" or "settings: none, there is no config directory".
void load_settings(ui::App& app, const std::optional<std::filesystem::path>& config_folder,
                   bool scripted);

// The settings in force; every key unset without the global.
Settings current_settings(ui::App& app);

// Store the key at once, then write it into the file (made with its folder when missing); a
// failure to write is told on standard error.
void set_show_welcome(ui::App& app, bool show);
void set_telemetry(ui::App& app, bool allow);

// Reads settings text; keys it does not know, and keys of the wrong kind, are skipped.
Settings read_settings(std::string_view text);

}  // namespace penloft::app::startup
