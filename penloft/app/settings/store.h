// The settings in force, one application global: the file they come from, the last text read or
// written, the sentence saying what is wrong with the file, and whether each change is reported.
// Reading the file puts it in force; the setters put one value in force at once and then write
// that key into the file. Every change goes through the global's update, so its observers hear
// of it. Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "penloft/app/settings/settings.h"

namespace ui {
class App;
}

namespace penloft::app::settings {

struct Store {
    // None without a settings folder: nothing is then read or written.
    std::optional<std::filesystem::path> settings_file;
    Settings settings;
    // The file text last read and accepted, or last written.
    std::optional<std::string> last_text;
    // In the data folder: a copy of the last text that read well, kept across runs, so that a
    // file that does not read at start-up need not bring back the defaults.
    std::optional<std::filesystem::path> last_good_file;
    std::optional<std::string> problem;
    // Each change prints the in-force line; a scripted run's choice.
    bool report = false;
};

inline constexpr std::string_view kFileName = "settings.json";
inline constexpr std::string_view kLastGoodFileName = "last-good-settings.json";

// Copies; unset or none without the global.
Settings current(ui::App& app);
std::optional<std::string> problem(ui::App& app);
std::optional<std::filesystem::path> settings_file(ui::App& app);

// Replaces the problem when it differs from the present one, then reports.
void set_problem(ui::App& app, std::optional<std::string> problem);
// Redraws every window; with the report flag, prints the in-force line on standard error.
void report_in_force(ui::App& app);

// Reads the file and puts it in force; a broken or unreadable file becomes the problem and the
// last good settings stay; a vanished file brings back the defaults. Reading the text that was
// last read does nothing.
void reload(ui::App& app);

// Start-up's step after the first reload. When the file did not read, the settings in force
// become the last good ones kept in the data folder (the defaults without such a copy), but
// always with telemetry off: a file that does not read may have been on its way to turning
// counting off, so it never turns it on. The problem stays.
void recall_last_good(ui::App& app);

// Put the value in force, then write its key into the file (made, with its folder, when
// missing). A file that does not validate is left untouched and the problem says why.
void set_telemetry(ui::App& app, bool value);
void set_show_welcome(ui::App& app, bool value);
void set_show_context_bar(ui::App& app, bool value);
void set_appearance(ui::App& app, Appearance appearance);
// Does nothing without a family.
void set_composer_font_family(ui::App& app, std::optional<std::string> family);

// Makes the file with its comment block when there is none, hands it to the desktop's editor
// and counts the opening.
void open_settings_file(ui::App& app);

}  // namespace penloft::app::settings
