// Ulid: the 128-bit identifier of every node, comment, reply, step and path: 48 bits of
// milliseconds since the Unix epoch above 80 random bits, ordered as one unsigned number. Its
// text form is 26 upper-case Crockford base32 characters. Plain value.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace penloft::core {

struct Ulid {
    uint64_t hi = 0;
    uint64_t lo = 0;

    // The 26-character upper-case text.
    std::string to_string() const;
    // Exactly 26 characters of the Crockford alphabet in either case: "invalid length" or
    // "invalid character" (also for a first character past 7, which would not fit 128 bits).
    static std::expected<Ulid, std::string_view> parse(std::string_view text);

    auto operator<=>(const Ulid&) const = default;
};

// The value only when `text` is a ULID written exactly in its own canonical text form.
std::expected<Ulid, std::string_view> parse_canonical_ulid(std::string_view text);

struct UlidHash {
    size_t operator()(const Ulid& id) const noexcept {
        return static_cast<size_t>(id.lo ^ (id.hi * 0x9e3779b97f4a7c15ULL));
    }
};

}  // namespace penloft::core
