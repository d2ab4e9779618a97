// Semantic versions: major.minor.patch, an optional pre-release after "-" and optional build
// metadata after "+", ordered as releases are (a pre-release before its release; build metadata
// only as the last tie-break, none first). Plain value; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace penloft::app::updates {

struct Version {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string pre;
    std::string build;

    std::string to_string() const;
    bool operator==(const Version&) const = default;
};

std::strong_ordering operator<=>(const Version& a, const Version& b);

// The error is a short reason: "it is empty", "the minor number is missing", ...
std::expected<Version, std::string> parse_version(std::string_view text);

}  // namespace penloft::app::updates
