// What this build says of itself to the release and telemetry services. Constants; any thread.
#pragma once

#include <string_view>

namespace penloft::app::updates {

inline constexpr std::string_view kVersion = "0.3.2";
inline constexpr std::string_view kTarget = "x86_64-unknown-linux-gnu";
inline constexpr std::string_view kChannel = "stable";

}  // namespace penloft::app::updates
