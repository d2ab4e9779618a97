// Random version-4 UUIDs, and their 36-character lower-case text (8-4-4-4-12 with hyphens).
// Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::app::updates {

struct Uuid {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const Uuid&) const = default;
};

// 16 bytes from getrandom(2) with the version and variant bits set.
Uuid random_uuid();
std::string to_string(const Uuid& uuid);
// The hyphenated form in either case, or the 32 hex digits alone; nothing for any other text.
std::optional<Uuid> parse_uuid(std::string_view text);

}  // namespace penloft::app::updates
