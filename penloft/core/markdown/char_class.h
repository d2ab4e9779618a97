// What Markdown's flanking rules and block starts see in a character. Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string_view>

#include "penloft/core/plain_text/chars.h"

namespace penloft::core::markdown {

enum class CharClass { Whitespace, Punctuation, Other };

// None (a line's edge) and Unicode White_Space are whitespace; ASCII punctuation and the
// Unicode punctuation and symbol categories are punctuation.
CharClass char_class(std::optional<char32_t> c);

bool is_whitespace(char32_t c);

// Ignoring spaces and tabs, three or more of one of "*", "-" and "_" and nothing else.
bool is_thematic_break(std::u32string_view line);

inline bool is_blank(std::string_view text) {
    return trim_white_space(text).empty();
}

}  // namespace penloft::core::markdown
