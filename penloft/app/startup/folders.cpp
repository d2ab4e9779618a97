/*
 * Turns a snapshot of the process's environment into the run's mode and its settings, data and
 * recovery folders. The choice reads only that snapshot, the file system and a fresh ULID. A
 * folder under the temporary folder is claimed for this user before its path is handed out, and a
 * refused claim travels on as an absent folder, so callers must cope with paths that are none. The
 * mode settles config and data, data decides whether recovery exists, and the override of config
 * comes last.
 */
#include "penloft/app/startup/folders.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "penloft/app/startup/private_paths.h"
#include "penloft/core/model/clock.h"
#include "penloft/shared/recovery/keeper.h"

namespace penloft::app::startup {
namespace {

namespace fs = std::filesystem;

// Unset and empty both count as none, so `HOME=` cannot yield a path relative to the working
// folder.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// An XDG base folder: the variable when it holds an absolute path, else `fallback` under home.
std::optional<fs::path> base_folder(const std::optional<std::string>& variable_value,
                                    const std::optional<std::string>& home,
                                    std::string_view fallback) {
    // A relative value is passed over: with XDG_CONFIG_HOME=conf and HOME=/home/u, the fallback
    // `.config` gives /home/u/.config.
    if (variable_value && variable_value->starts_with('/')) return fs::path(*variable_value);
    if (home) return fs::path(*home) / fallback;
    return std::nullopt;
}

std::optional<fs::path> private_temporary_folder(const fs::path& folder) {
    if (auto claimed = claim_private_folder(folder); !claimed) {
        std::fprintf(stderr, "penloft: %s cannot be used, as %s, so this run keeps no settings or data\n",
                     folder.c_str(), std::string(message(claimed.error())).c_str());
        return std::nullopt;
    }
    return folder;
}

// One program path, one name, run after run of the same build.
std::optional<fs::path> development_recovery_folder(const FolderEnvironment& environment) {
    if (!environment.program) return std::nullopt;
    std::error_code error;
    // Links are resolved so that one program reached by two paths gets one key; when that fails
    // the path is used as given.
    fs::path program = fs::weakly_canonical(*environment.program, error);
    if (error) program = *environment.program;
    const uint64_t key = std::hash<std::string>{}(program.native());
    return private_temporary_folder(temporary_folder(environment) /
                                    fmt::format("penloft-development-recovery-{:016x}", key));
}

}  // namespace

FolderEnvironment process_environment() {
    FolderEnvironment environment;
    std::error_code error;
    auto program = fs::read_symlink("/proc/self/exe", error);
    // Without a readable link `program` stays none, and choose_folders then settles on Development
    // unless the run is scripted.
    if (!error) environment.program = std::move(program);
    environment.home = variable("HOME");
    environment.xdg_config_home = variable("XDG_CONFIG_HOME");
    environment.xdg_data_home = variable("XDG_DATA_HOME");
    environment.tmpdir = variable("TMPDIR");
    environment.config_override = variable("PENLOFT_CONFIG_DIR");
    environment.pid = static_cast<long>(::getpid());
    return environment;
}

std::optional<fs::path> installed_program(const std::optional<fs::path>& program) {
    if (!program) return std::nullopt;
    std::error_code error;
    const fs::path resolved = fs::canonical(*program, error);
    if (error) return std::nullopt;
    // /usr/bin/penloft passes when /usr/share/penloft is a folder; a renamed program, or one whose
    // folder is not called `bin`, does not.
    const fs::path bin = resolved.parent_path();
    if (resolved.filename() != "penloft" || bin.filename() != "bin") return std::nullopt;
    if (!fs::is_directory(bin.parent_path() / "share" / "penloft", error)) return std::nullopt;
    return resolved;
}

fs::path temporary_folder(const FolderEnvironment& environment) {
    return environment.tmpdir ? fs::path(*environment.tmpdir) : fs::path("/tmp");
}

Folders choose_folders(bool scripted, const FolderEnvironment& environment) {
    Folders folders;
    folders.installed_program = installed_program(environment.program);
    // Tested before the installed place, so an installed program under a script gets the temporary
    // folder and not the user's own, though installed_program stays set.
    if (scripted) {
        folders.mode = RunMode::Scripted;
        const auto folder = private_temporary_folder(
            temporary_folder(environment) / ("penloft-drive-" + std::to_string(environment.pid)));
        folders.config = folder;
        folders.data = folder;
    } else if (folders.installed_program) {
        folders.mode = RunMode::Installed;
        if (auto config = base_folder(environment.xdg_config_home, environment.home, ".config")) {
            folders.config = *config / "penloft";
        }
        if (auto data = base_folder(environment.xdg_data_home, environment.home, ".local/share")) {
            folders.data = *data / "penloft";
        }
    } else {
        folders.mode = RunMode::Development;
        const auto folder = private_temporary_folder(
            temporary_folder(environment) /
            ("penloft-development-" + core::clock::system_ulid().to_string()));
        // mkdir makes one level only, so the parent is claimed before the two folders inside it.
        if (folder) {
            folders.config = *folder / "settings";
            folders.data = *folder / "data";
            // A failure here shows later, when a writer cannot write.
            (void)claim_private_folder(*folders.config);
            (void)claim_private_folder(*folders.data);
        }
    }
    // No data folder means no recovery either, so a refused temporary folder in a development run
    // turns both off.
    if (folders.mode == RunMode::Development && folders.data)
        folders.recovery = development_recovery_folder(environment);
    else if (folders.data)
        folders.recovery = shared::recovery::journal_folder(*folders.data);
    // Last, so that it wins over the mode's choice, even one that came out none; data and recovery
    // stay as chosen, and this folder is neither made nor checked here.
    if (environment.config_override) folders.config = fs::path(*environment.config_override);
    return folders;
}

}  // namespace penloft::app::startup
