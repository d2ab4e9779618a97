// What Markdown's flanking rules and block starts see in a character. Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string_view>

#include "penloft/core/plain_text/chars.h"

namespace penloft::core::markdown {

enum class CharClass { Whitespace, Punctuation, Other };

// Readers differ on the symbols beyond ASCII (emoji, dashes' neighbours like "©", "€", "→"):
// CommonMark counts them as punctuation, the parser that reads our files as other. A delimiter
// we write has to work under both.
enum class Reading { CommonMark, Parser };
inline constexpr Reading both_readings[] = {Reading::CommonMark, Reading::Parser};

// None (a line's edge) and CommonMark's whitespace are whitespace; ASCII punctuation and the
// Unicode punctuation categories are punctuation, and so, read as CommonMark, are the symbol
// categories.
CharClass char_class(std::optional<char32_t> c, Reading reading = Reading::CommonMark);

// The space separators (Zs), tab, line feed, form feed and carriage return.
bool is_whitespace(char32_t c);

// Ignoring spaces and tabs, three or more of one of "*", "-" and "_" and nothing else.
bool is_thematic_break(std::u32string_view line);

inline bool is_blank(std::string_view text) {
    return trim_white_space(text).empty();
}

}  // namespace penloft::core::markdown
