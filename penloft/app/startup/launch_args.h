// The command line as the program reads it, and the refusal of the sharing options that this
// build does not offer. Plain values; any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace penloft::app::startup {

enum class LaunchRole { First, Second, Late };

struct LaunchArgs {
    // The document to open at start-up, as the command line gave it (bytes, not normalised).
    std::optional<std::string> path;
    std::optional<std::string> join;
    std::optional<std::string> server;
    bool drive = false;
    bool shots = false;
    bool share = false;
    std::optional<LaunchRole> role;

    // --drive or --shots.
    bool scripted() const { return drive || shots; }
};

// The arguments after the program's own name. Options match whole and case-sensitively; a
// value-taking option takes the next argument whatever it is, or leaves its field absent at the
// end; unknown options are ignored, and so is every bare path after the first.
LaunchArgs read_launch_args(std::span<const std::string_view> args);

// "--share, --join, --as" for those of the three that are present, in that order; none when
// none is, which is when the program may start.
std::optional<std::string> refused_sharing_options(const LaunchArgs& args);

// The line written to standard error before the program ends with exit code 2, line end
// included.
std::string sharing_refusal_line(std::string_view refused);

inline constexpr int kSharingRefusedExitCode = 2;

}  // namespace penloft::app::startup
