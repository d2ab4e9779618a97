// The name under which the one Penloft of a user's desktop session listens for the paths later
// starts hand it. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penloft::app::single_instance {

struct SessionEnvironment {
    // Each set and not empty, as the process has them.
    std::optional<std::string> runtime_dir;  // XDG_RUNTIME_DIR
    std::optional<std::string> display;      // WAYLAND_DISPLAY, else DISPLAY
    std::optional<std::string> platform;     // QT_QPA_PLATFORM
    unsigned user = 0;
};

SessionEnvironment session_environment();

// The local socket's full path: "penloft-{display}.socket" in the user's runtime folder, else
// "penloft-{user}-{display}.socket" in the temporary folder, the display's "/" and ":" spelled
// "_". None without a display, or on a platform that shows no desktop (offscreen, minimal):
// such runs stand alone.
std::optional<std::string> instance_name(const SessionEnvironment& environment);

}  // namespace penloft::app::single_instance
