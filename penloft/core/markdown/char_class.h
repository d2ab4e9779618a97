// What Markdown's flanking rules and block starts see in a character. Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string_view>

namespace penloft::core::markdown {

enum class CharClass { Whitespace, Punctuation, Other };

// None (a line's edge) and Unicode White_Space are whitespace; ASCII punctuation and the
// Unicode punctuation and symbol categories are punctuation.
CharClass char_class(std::optional<char32_t> c);

bool is_whitespace(char32_t c);

// Ignoring spaces and tabs, three or more of one of "*", "-" and "_" and nothing else.
bool is_thematic_break(std::u32string_view line);

// The UTF-8 text without Unicode whitespace at either end; `text` must be valid UTF-8.
std::string_view trim_whitespace(std::string_view text);
inline bool is_blank(std::string_view text) {
    return trim_whitespace(text).empty();
}

}  // namespace penloft::core::markdown
