// What a later start of Penloft hands to the one already running in the session, and the
// handing over itself, which a start does before it makes a window of its own. Calling thread.
//
// On the local socket each request is one message ended by a NUL byte: "open " and an absolute
// path's bytes, or "new"; the running program answers "ok\n" once it has taken it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penloft::app::single_instance {

struct Request {
    // Absolute; none asks for a new window.
    std::optional<std::string> path;
    bool operator==(const Request&) const = default;
};

// The command line's path made absolute against the working folder.
Request request_for(const std::optional<std::string>& path);

std::string encode(const Request& request);
// One message without its NUL; none for anything else, a relative path included.
std::optional<Request> decode(std::string_view message);

inline constexpr std::string_view taken_answer = "ok\n";

// Connects to the program listening under `name` and hands it the request; true once it
// answered that it took it. False at once when none listens.
bool hand_over(const std::string& name, const Request& request);

}  // namespace penloft::app::single_instance
