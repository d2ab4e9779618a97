// Reading a date and time stored as text in a document value. Pure functions; any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "vorn/common/value.h"

namespace vorn {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// An RFC 3339 date and time: YYYY-MM-DD, then 'T', 't' or a space, then hh:mm:ss with an
// optional fraction, then 'Z', 'z' or an offset +hh:mm / -hh:mm. The instant in UTC.
std::optional<UtcTime> parse_rfc3339(std::string_view text);
// A String value holding such a text; none for any other text or kind of value.
std::optional<UtcTime> time_of_value(const VornValue& value);

}  // namespace vorn
