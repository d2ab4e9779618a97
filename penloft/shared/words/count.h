// Word counts for the status bar over the document view's plain text, in which a section is
// written "---" and two line feeds. A word is a maximal run of characters that are neither
// Unicode White_Space nor a hyphen of a section separator. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::shared::words {

// Unicode White_Space: what separates words.
bool is_white_space(char32_t c);

// Whether `c`, standing at byte `offset` of `text`, belongs to a word: false for White_Space
// and for a hyphen of a complete "---\n\n" that begins at the offset or up to two bytes before.
bool is_word_char(std::string_view text, size_t offset, char32_t c);

// The words that begin inside [start, end): a word that begins before `start` is not counted,
// one that runs past `end` is. Requires start <= end <= text.size(), both on character
// boundaries; anything else is a broken invariant of the caller and ends the program. Reads the
// text in place, allocates nothing; summed over ranges that cover a text it gives count().
uint64_t count_range(std::string_view text, size_t start, size_t end);

// The words of any text, well-formed UTF-8 or not.
uint64_t count(std::string_view text);

// "12 words", "1 word", or with a selection that holds words "3 of 1,204 words"; the noun
// follows the total. None when the total is 0.
std::optional<std::string> count_label(uint64_t total, bool has_selection,
                                       uint64_t selection_count);

}  // namespace penloft::shared::words
