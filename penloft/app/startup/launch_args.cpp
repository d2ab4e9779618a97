/*
 * Reads the arguments in one pass from left to right, and separately names the sharing options
 * among what was read. A repeated option overwrites its field, so the later one wins. The refusal
 * is built in two steps, the list of names and then the full line, so a caller can test for the
 * list before printing.
 */
#include "penloft/app/startup/launch_args.h"

namespace penloft::app::startup {
namespace {

std::optional<LaunchRole> role_named(std::string_view name) {
    if (name == "first") return LaunchRole::First;
    if (name == "second") return LaunchRole::Second;
    if (name == "late") return LaunchRole::Late;
    return std::nullopt;
}

}  // namespace

LaunchArgs read_launch_args(std::span<const std::string_view> args) {
    LaunchArgs read;
    auto next_value = [&](size_t& i) -> std::optional<std::string> {
        // Moves the loop's own index on, so the value is not read again as an option: `--join
        // --share` sets join to "--share" and leaves share false.
        if (i + 1 >= args.size()) return std::nullopt;
        return std::string(args[++i]);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--file") {
            read.path = next_value(i);
        } else if (arg == "--join") {
            read.join = next_value(i);
        } else if (arg == "--server") {
            read.server = next_value(i);
        } else if (arg == "--as") {
            const auto value = next_value(i);
            // An unknown role clears one read earlier: `--as first --as x` leaves none.
            read.role = value ? role_named(*value) : std::nullopt;
        } else if (arg == "--drive") {
            read.drive = true;
        } else if (arg == "--shots") {
            read.shots = true;
        } else if (arg == "--share") {
            read.share = true;
        } else if (!arg.starts_with('-')) {
            // `a --file b` and `--file b a` both give b, as a bare path does not replace one
            // already read.
            if (!read.path) read.path = std::string(arg);
        }
    }
    return read;
}

std::optional<std::string> refused_sharing_options(const LaunchArgs& args) {
    std::string list;
    auto add = [&list](std::string_view name) {
        if (!list.empty()) list += ", ";
        list += name;
    };
    if (args.share) add("--share");
    if (args.join) add("--join");
    if (args.role) add("--as");
    if (list.empty()) return std::nullopt;
    return list;
}

std::string sharing_refusal_line(std::string_view refused) {
    return "penloft: " + std::string(refused) +
           " not available: sharing is in development builds only\n";
}

}  // namespace penloft::app::startup
