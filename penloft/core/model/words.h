// What a word is, for moving the caret by words, selecting a word by double click, the word at
// the caret and whole-word find. Chars are Unicode scalar values. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace penloft::core::words {

// [start, end) in chars.
struct CharRange {
    size_t start = 0;
    size_t end = 0;
    bool operator==(const CharRange&) const = default;
};

// Whether the char at `index` belongs to a word: an alphabetic or numeric char or "_", or an
// apostrophe between two such chars. False past the end.
bool is_word_char_at(std::u32string_view chars, size_t index);
// What to select around `index`: the word at it or just before it, else the run of spaces or
// of punctuation that holds the char there (the last char when `index` is at or past the end).
CharRange word_at(std::u32string_view chars, size_t index);

}  // namespace penloft::core::words
