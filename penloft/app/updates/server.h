// The base address of the release and telemetry service. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace penloft::app::updates {

inline constexpr std::string_view kDefaultServer = "https://releases.kilnhouse.app";

// PENLOFT_UPDATE_SERVER exactly as set, when it is valid UTF-8 and not blank once white space is
// trimmed; otherwise the default. Whether the address may be reached is judged when it is used
// (check_address), so that a mistyped one is reported rather than quietly replaced.
std::string update_server();

// `server` without its trailing "/", then `path`.
std::string service_url(std::string_view server, std::string_view path);

}  // namespace penloft::app::updates
