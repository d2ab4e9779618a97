/*
 * Derives a socket path from the environment, so that programs started with the same settings
 * arrive at the same name. Reading the environment is kept apart from building the name, which
 * works from the values passed in.
 */
#include "penloft/app/single_instance/instance_name.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include <fmt/format.h>

namespace penloft::app::single_instance {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

SessionEnvironment session_environment() {
    SessionEnvironment environment;
    environment.runtime_dir = variable("XDG_RUNTIME_DIR");
    environment.display = variable("WAYLAND_DISPLAY");
    if (!environment.display) environment.display = variable("DISPLAY");
    environment.platform = variable("QT_QPA_PLATFORM");
    environment.user = ::getuid();
    return environment;
}

std::optional<std::string> instance_name(const SessionEnvironment& environment) {
    if (!environment.display) return std::nullopt;
    // Matching by prefix also covers a platform name followed by options, such as "offscreen:" and
    // more.
    if (const auto& platform = environment.platform;
        platform && (platform->starts_with("offscreen") || platform->starts_with("minimal")))
        return std::nullopt;
    std::string display = *environment.display;
    // A "/" would otherwise split the file name into folders. Display ":0" becomes "_0", giving
    // "penloft-_0.socket" in the runtime folder.
    for (char& c : display) {
        if (c == '/' || c == ':') c = '_';
    }
    if (environment.runtime_dir)
        return (std::filesystem::path(*environment.runtime_dir) / fmt::format("penloft-{}.socket", display))
            .string();
    // The temporary folder may be shared between users, so the user number keeps their names
    // apart: user 1000 on ":1" gets "penloft-1000-_1.socket".
    return (std::filesystem::temp_directory_path() /
            fmt::format("penloft-{}-{}.socket", environment.user, display))
        .string();
}

}  // namespace penloft::app::single_instance
