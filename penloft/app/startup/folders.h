// How this run works and which folders it keeps its settings and data in, decided once at
// start-up before any settings are read. Plain values; the process's environment is read by
// `process_environment`, so that the choice itself can be tested with any.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace penloft::app::startup {

enum class RunMode { Installed, Development, Scripted };

struct FolderEnvironment {
    // The running program's full path, as the system gives it.
    std::optional<std::filesystem::path> program;
    // Set and not empty, each of them.
    std::optional<std::string> home;
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> tmpdir;
    // PENLOFT_CONFIG_DIR.
    std::optional<std::string> config_override;
    long pid = 0;
};

FolderEnvironment process_environment();

struct Folders {
    RunMode mode = RunMode::Development;
    // The running program's path when it runs from its installed place.
    std::optional<std::filesystem::path> installed_program;
    // Holds "settings.json".
    std::optional<std::filesystem::path> config;
    // Holds "view-state.json" and the usage and update files.
    std::optional<std::filesystem::path> data;
    // Holds the recovery files of documents not yet saved, which the next run offers back.
    std::optional<std::filesystem::path> recovery;
};

// The program runs from its installed place when, links resolved, it is `<prefix>/bin/penloft`
// beside the data it installs, `<prefix>/share/penloft`; the answer is then its path.
std::optional<std::filesystem::path> installed_program(
    const std::optional<std::filesystem::path>& program);

// Installed: `$XDG_CONFIG_HOME/penloft` and `$XDG_DATA_HOME/penloft`. Development: a new folder
// "penloft-development-<ULID>" in the temporary folder, with "settings" and "data" in it, made
// here. Scripted: "penloft-drive-<pid>" in the temporary folder for both, made here. The two
// temporary folders are made private to this user; one that is not ours is refused with a line
// on standard error and the run keeps no settings or data. PENLOFT_CONFIG_DIR replaces the
// configuration folder in every mode. Recovery files go in "recovery" in the data folder, but
// for a development run in "penloft-development-recovery-<16 hex digits>" in the temporary
// folder, named after the program's path and made private here, so that the next run from the
// same build folder offers back what this one left.
Folders choose_folders(bool scripted, const FolderEnvironment& environment);

// The temporary folder: $TMPDIR, else "/tmp".
std::filesystem::path temporary_folder(const FolderEnvironment& environment);

}  // namespace penloft::app::startup
