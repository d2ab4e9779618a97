// A JSON-with-comments text read into values that remember where they stand in the text, so that
// an editor can replace one value and leave every other byte alone. Every leniency is on: comments,
// trailing and missing commas, unquoted and single-quoted names and strings, hexadecimal numbers
// and a leading plus sign. Any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/app/settings/jsonc/tokens.h"

namespace penloft::app::settings::jsonc {

struct Member;

struct Value {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    // The value's own bytes in the text.
    size_t begin = 0;
    size_t end = 0;
    bool boolean = false;
    // Numbers and strings keep their text as written; `text` is a string's decoded contents.
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;
};

struct Member {
    std::string key;
    // Where the name begins in the text.
    size_t key_begin = 0;
    Value value;
};

// The text, its tokens and its one value (none for a text of blanks and comments only).
struct Tree {
    std::vector<Token> tokens;
    std::optional<Value> root;
};

// Deeper arrays and objects are refused, so that a hostile file cannot exhaust the stack.
inline constexpr size_t kMaxDepth = 128;

[[nodiscard]] std::expected<Tree, SyntaxError> parse_tree(std::string_view text);

// The value as compact JSON: no blanks, strings in double quotes, whole numbers in decimal and
// every other number as written.
std::string compact_json(const Value& value);

// `text` as a JSON string literal in double quotes.
std::string quoted(std::string_view text);

}  // namespace penloft::app::settings::jsonc
