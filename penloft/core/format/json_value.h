// JsonValue: a parsed JSON text as a plain tree that keeps its objects' members in text order,
// so that record readers can see where a key stands and whether it repeats. parse_json builds
// it under the readers' limits. Plain value; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace penloft::core::format {

struct JsonValue {
    enum class Kind : uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;

    // Out of line: a member holding pairs with this type needs it complete.
    JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    static JsonValue of_string(std::string text);
    // An empty array or object.
    static JsonValue of_kind(Kind kind);

    // Held compactly, one of them by kind, so that a document of many short values costs a
    // few times its text rather than a hundred.
    Kind kind = Kind::Null;
    union {
        bool boolean;
        // Int: a negative integer.
        int64_t integer = 0;
        // UInt: a non-negative integer.
        uint64_t unsigned_integer;
        // Float: a number with a fraction or an exponent, or beyond 64 bits.
        double floating;
    };
    // String's text, Array's items and Object's members in text order; empty for other kinds.
    const std::string& string() const;
    const std::vector<JsonValue>& items() const;
    const std::vector<Member>& members() const;
    // The same for a value of that kind, to fill it.
    std::vector<JsonValue>& items_to_fill();
    std::vector<Member>& members_to_fill();

private:
    std::variant<std::monostate, std::string, std::vector<JsonValue>, std::vector<Member>> body_;
};

// Arrays and objects nest at most this deep.
inline constexpr size_t json_depth_limit = 127;

enum class RepeatedKeys : uint8_t {
    // A key repeated in one object keeps its later value, in the place of the first.
    LaterWins,
    // Every member stays, for readers that refuse a repeated key.
    Kept,
};

// The whole of `text` as one value with only white space around it. The error is the reader's
// message ending in " at line {} column {}"; "recursion limit exceeded" past the depth limit,
// "trailing characters" after the value. A byte-order mark is no white space.
std::expected<JsonValue, std::string> parse_json(std::string_view text, RepeatedKeys keys);

// The same, except that text after a whole value is no failure here: the value comes back with
// the "trailing characters" message, for readers that must judge the value before the rest.
struct LeadingValue {
    JsonValue value;
    std::optional<std::string> trailing;
};
std::expected<LeadingValue, std::string> parse_leading_json(std::string_view text,
                                                            RepeatedKeys keys);

// Error texts quote at most this many bytes of what they found.
inline constexpr size_t quote_limit = 64;
// `text` as an error text quotes it: whole up to the limit, else cut at a character boundary
// and ended with "…", so that damaged data cannot fill the message.
std::string excerpt(std::string_view text);

// How the serde-style messages name a value: "null", "string \"x\"", "integer `-1`", "map"...
std::string describe(const JsonValue& value);

}  // namespace penloft::core::format
