// Broken internal invariants. A fatal error prints its fixed sentence and ends the process:
// it is never a message for the user and never returned to a caller.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace vorn {

[[noreturn]] void fatal(std::string_view message);

inline constexpr std::string_view kUnreachable = "internal error: entered unreachable code";

// `message` followed by " at file:line:column", and by the calling thread's backtrace when
// VORN_BACKTRACE=1 is set in the environment. Used for internal conditions that are reported
// to the caller as an error with a free text.
std::string message_with_location(std::string message,
                                  std::source_location where = std::source_location::current());

}  // namespace vorn
