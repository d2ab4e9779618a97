// UtcTime: a moment in UTC to the nanosecond, as comments, replies and history steps keep it,
// with its RFC 3339 text form. Plain value.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::core {

struct UtcTime {
    // Seconds since the Unix epoch.
    int64_t seconds = 0;
    // 0 to 999,999,999.
    uint32_t nanos = 0;

    auto operator<=>(const UtcTime&) const = default;
};

// "YYYY-MM-DDTHH:MM:SS" with a fraction only when the nanoseconds are not zero (3, 6 or 9
// digits, the fewest that hold them), then "Z".
std::string rfc3339_text(UtcTime time);
// Any RFC 3339 date-time: "T" or "t" or a space between date and time, a fraction of up to 9
// digits, "Z" or a numeric offset, which is taken away; none for anything else.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

}  // namespace penloft::core
