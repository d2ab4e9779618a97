/*
 * Builds a JsonValue tree from text: nlohmann's parser reports each piece as it reads it, and
 * TreeBuilder puts the piece into the innermost open array or object. When the parser stops, the
 * builder words the reason with a line and column, and notes separately when a whole value had
 * already been read. parse_leading_json still returns that value together with the message, while
 * parse_json treats the extra text as an error. The remaining functions give access to the tree
 * and put values into words for error messages.
 */
#include "penloft/core/format/json_value.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include <fmt/format.h>

#include "vorn/common/result.h"

namespace penloft::core::format {
namespace {

// " at line {} column {}" of the byte at `offset`.
std::string position_text(std::string_view text, size_t offset) {
    // Errors at the end of the text may point past it, so the offset is cut to the size.
    offset = std::min(offset, text.size());
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return fmt::format(" at line {} column {}", line, offset - line_start + 1);
}

// The offset of the bracket that opens one level past the limit. Only called once the parser
// stopped there, so the text before it is well-formed and strings can be told apart simply.
size_t too_deep_offset(std::string_view text) {
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the character after a backslash, so an escaped quote does not end the
                // string.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // The count goes up before the test, so the bracket returned is the first one beyond
            // the limit.
            if (++depth > json_depth_limit) return i;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return text.size();
}

// Keeps the later value of a repeated key in the place of the first.
void fold_repeated_keys(std::vector<std::pair<std::string, JsonValue>>& members) {
    if (members.size() < 2) return;
    // The keys are views into the strings of `members`. The vector does not grow during the loop,
    // so a view goes stale only when its own member moves.
    std::unordered_map<std::string_view, size_t> first;
    first.reserve(members.size());
    size_t kept = 0;
    // Compacts in place: a:1, b:2, a:3, c:4 becomes a:3, b:2, c:4, with "c" moving from index 3 to
    // 2.
    for (size_t i = 0; i < members.size(); ++i) {
        const auto [at, fresh] = first.try_emplace(members[i].first, kept);
        if (fresh) {
            // Without a gap so far the member is already in its place, and moving it onto itself
            // could empty it.
            if (kept != i) members[kept] = std::move(members[i]);
            // The key's storage moved: point the map at its new place.
            first.erase(at);
            // A short string usually keeps its text inside the string object, so a view made
            // before the move would point at the old slot.
            first.emplace(members[kept].first, kept);
            ++kept;
        } else {
            members[at->second].second = std::move(members[i].second);
        }
    }
    // Cuts off the tail, which holds only members that were moved away or folded into an earlier
    // one.
    members.resize(kept);
}

// Receives the parser's events; a handler that returns false stops the parse. `stack_` is empty
// before the top value opens and again once it is closed.
class TreeBuilder {
public:
    TreeBuilder(std::string_view text, RepeatedKeys keys) : text_(text), keys_(keys) {}

    bool null() { return put(JsonValue{}); }
    bool boolean(bool value) {
        JsonValue v;
        v.kind = JsonValue::Kind::Bool;
        v.boolean = value;
        return put(std::move(v));
    }
    bool number_integer(int64_t value) {
        JsonValue v;
        // Whole numbers from zero up always get the kind UInt, so readers need to look for them in
        // one place. The text -0 arrives here as 0 and becomes UInt as well.
        if (value >= 0) {
            v.kind = JsonValue::Kind::UInt;
            v.unsigned_integer = static_cast<uint64_t>(value);
        } else {
            v.kind = JsonValue::Kind::Int;
            v.integer = value;
        }
        return put(std::move(v));
    }
    bool number_unsigned(uint64_t value) {
        JsonValue v;
        v.kind = JsonValue::Kind::UInt;
        v.unsigned_integer = value;
        return put(std::move(v));
    }
    bool number_float(double value, const std::string&) {
        JsonValue v;
        v.kind = JsonValue::Kind::Float;
        v.floating = value;
        return put(std::move(v));
    }
    bool string(std::string& value) { return put(JsonValue::of_string(std::move(value))); }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(size_t) { return open(JsonValue::Kind::Object); }
    bool key(std::string& name) {
        // The empty value holds the place until the next event, which overwrites it through `put`.
        stack_.back()->members_to_fill().emplace_back(std::move(name), JsonValue{});
        return true;
    }
    bool end_object() {
        // Folded only when the object closes. While one of its members is open, `stack_` points
        // into the list, and moving members would break that pointer.
        if (keys_ == RepeatedKeys::LaterWins) fold_repeated_keys(stack_.back()->members_to_fill());
        stack_.pop_back();
        return true;
    }
    bool start_array(size_t) { return open(JsonValue::Kind::Array); }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(size_t position, const std::string&, const nlohmann::json::exception& e) {
        std::string_view what = e.what();
        // nlohmann's text: "[json.exception.parse_error.101] parse error at line 1, column 2:
        // syntax error while parsing value - <reason>"; only the reason is ours to keep.
        if (const size_t dash = what.find(" - "); dash != std::string_view::npos) {
            what.remove_prefix(dash + 3);
        } else if (const size_t colon = what.find(": "); colon != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        }
        // The token last read may be a whole damaged string.
        std::string reason(what);
        if (const size_t quote = reason.find("last read: '"); quote != std::string::npos) {
            const size_t from = quote + std::string_view("last read: '").size();
            // Searched from the end, because the damaged token may itself contain the same
            // characters.
            size_t to = reason.rfind("'; expected ");
            if (to == std::string::npos || to < from)
                to = reason.ends_with('\'') ? reason.size() - 1 : reason.size();
            reason = reason.substr(0, from) +
                     excerpt(std::string_view(reason).substr(from, to - from)) + reason.substr(to);
        }
        what = reason;
        // The parser's position counts the bytes read, so the last one read lies one before it; at
        // 0 nothing was read and the offset stays 0.
        const size_t offset = position > 0 ? position - 1 : 0;
        // For "{} x" the object is complete when the parser meets the "x", so `root_` can still be
        // used.
        if (what.ends_with("; expected end of input")) {
            // The parser only looks for the end once the value is whole.
            trailing_ = true;
            error_ = "trailing characters" + position_text(text_, offset);
        } else {
            error_ = std::string(what) + position_text(text_, offset);
        }
        return false;
    }

    JsonValue take() { return std::move(root_); }
    const std::string& error() const { return error_; }
    bool trailing() const { return trailing_; }

private:
    // Without an open container the value is the root; in an array it is appended; in an object it
    // fills the place made by `key`.
    bool put(JsonValue value) {
        if (stack_.empty()) {
            root_ = std::move(value);
        } else if (JsonValue& top = *stack_.back(); top.kind == JsonValue::Kind::Array) {
            top.items_to_fill().push_back(std::move(value));
        } else {
            top.members_to_fill().back().second = std::move(value);
        }
        return true;
    }
    bool open(JsonValue::Kind kind) {
        // Tested before anything is placed, so the tree never gets deeper than the limit. The
        // event carries no position, which is why the text is scanned again for the bracket.
        if (stack_.size() >= json_depth_limit) {
            error_ = "recursion limit exceeded" + position_text(text_, too_deep_offset(text_));
            return false;
        }
        // Placed with its empty list already made, because items_to_fill and members_to_fill throw
        // on a value without one.
        put(JsonValue::of_kind(kind));
        // Looked up after `put`, since the append may have moved the parent's elements. The
        // address then holds while this container is open: new values go into it, not beside it.
        JsonValue* placed = &root_;
        if (!stack_.empty()) {
            JsonValue& top = *stack_.back();
            placed = top.kind == JsonValue::Kind::Array ? &top.items_to_fill().back()
                                                        : &top.members_to_fill().back().second;
        }
        stack_.push_back(placed);
        return true;
    }

    std::string_view text_;
    RepeatedKeys keys_;
    JsonValue root_;
    // The open arrays and objects; each points into its parent's last element, which stays in
    // place while it is open.
    std::vector<JsonValue*> stack_;
    std::string error_;
    bool trailing_ = false;
};

}  // namespace

JsonValue JsonValue::of_string(std::string text) {
    JsonValue value;
    value.kind = Kind::String;
    value.body_ = std::move(text);
    return value;
}

JsonValue JsonValue::of_kind(Kind kind) {
    JsonValue value;
    value.kind = kind;
    if (kind == Kind::Array) value.body_ = std::vector<JsonValue>();
    if (kind == Kind::Object) value.body_ = std::vector<Member>();
    return value;
}

// Returns a reference for every kind, so a value that is not a string needs a static empty one to
// refer to. `items` and `members` work the same way, and callers that must tell the cases apart
// look at `kind`.
const std::string& JsonValue::string() const {
    static const std::string none;
    const auto* text = std::get_if<std::string>(&body_);
    return text ? *text : none;
}

const std::vector<JsonValue>& JsonValue::items() const {
    static const std::vector<JsonValue> none;
    const auto* items = std::get_if<std::vector<JsonValue>>(&body_);
    return items ? *items : none;
}

const std::vector<JsonValue::Member>& JsonValue::members() const {
    static const std::vector<Member> none;
    const auto* members = std::get_if<std::vector<Member>>(&body_);
    return members ? *members : none;
}

// Unlike `items`, this throws std::bad_variant_access when the value is not an array.
std::vector<JsonValue>& JsonValue::items_to_fill() {
    return std::get<std::vector<JsonValue>>(body_);
}

std::vector<JsonValue::Member>& JsonValue::members_to_fill() {
    return std::get<std::vector<Member>>(body_);
}

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
// noexcept matters here: a growing vector moves its elements only if that cannot throw, and would
// otherwise copy whole subtrees.
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

std::expected<LeadingValue, std::string> parse_leading_json(std::string_view text,
                                                            RepeatedKeys keys) {
    // nlohmann skips a byte-order mark; this format does not.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected("expected value" + position_text(text, 0));
    }
    TreeBuilder builder(text, keys);
    // The last argument makes the parser insist on the end of input; without it extra text would
    // go unnoticed and `trailing` would never be set.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                   nlohmann::json::input_format_t::json, true)) {
        if (builder.trailing()) return LeadingValue{builder.take(), builder.error()};
        // A stop that left no message, such as a handler returning false by itself, still gets
        // some text.
        if (builder.error().empty()) return std::unexpected(std::string("invalid JSON"));
        return std::unexpected(builder.error());
    }
    return LeadingValue{builder.take(), std::nullopt};
}

std::expected<JsonValue, std::string> parse_json(std::string_view text, RepeatedKeys keys) {
    auto leading = TRY(parse_leading_json(text, keys));
    if (leading.trailing) return std::unexpected(std::move(*leading.trailing));
    return std::move(leading.value);
}

std::string excerpt(std::string_view text) {
    if (text.size() <= quote_limit) return std::string(text);
    // If the byte at the limit is the second of a two-byte character, the end moves back by one
    // and the whole character is dropped. The ellipsis comes on top, so the result may be a little
    // longer than quote_limit.
    size_t end = quote_limit;
    // Back off continuation bytes, so that no character is cut.
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "\u2026";
}

// Words the value for messages about a wrong type or value. Arrays and objects are only named, and
// strings are cut by `excerpt`, so the result stays short whatever the file holds.
std::string describe(const JsonValue& value) {
    switch (value.kind) {
        case JsonValue::Kind::Null:
            return "null";
        case JsonValue::Kind::Bool:
            return fmt::format("boolean `{}`", value.boolean);
        case JsonValue::Kind::Int:
            return fmt::format("integer `{}`", value.integer);
        case JsonValue::Kind::UInt:
            return fmt::format("integer `{}`", value.unsigned_integer);
        case JsonValue::Kind::Float:
            // A whole number keeps a ".0", so that "1.0" does not read as the integer 1.
            if (std::fabs(value.floating) < 1e15 && value.floating == std::trunc(value.floating))
                return fmt::format("floating point `{:.1f}`", value.floating);
            // Fractions and numbers from 1e15 up keep their shortest form, so a huge value does
            // not print as a long row of digits.
            return fmt::format("floating point `{}`", value.floating);
        case JsonValue::Kind::String:
            return fmt::format("string \"{}\"", excerpt(value.string()));
        case JsonValue::Kind::Array:
            return "sequence";
        case JsonValue::Kind::Object:
            return "map";
    }
    // Reached only if `kind` holds none of the values listed above.
    return "value";
}

}  // namespace penloft::core::format
