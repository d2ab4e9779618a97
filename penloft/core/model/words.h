// What a word is, for moving the caret by words, selecting a word by double click, the word at
// the caret and whole-word find. Chars are Unicode scalar values. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace penloft::core::words {

// [start, end) in chars.
struct CharRange {
    size_t start = 0;
    size_t end = 0;
    bool operator==(const CharRange&) const = default;
};

// The words of the text in order: Unicode word boundaries (so combining marks, viramas and
// joiners stay in their word, and scripts written without spaces part into words), keeping of
// each segment only its letters, numbers, "_", their marks and an apostrophe between two of
// them. Adjacent words may touch.
std::vector<CharRange> word_spans(std::u32string_view chars);
// Whether the char at `index` lies in one of the words. False past the end.
bool is_word_char_at(std::u32string_view chars, size_t index);
// What to select around `index`: the word at it or just before it, else the run of spaces or
// of punctuation that holds the char there (the last char when `index` is at or past the end).
CharRange word_at(std::u32string_view chars, size_t index);
// The run of touching words that holds the char at `index` or the one before it; none when
// neither lies in a word. Only the stretch between the spaces nearest `index` is read, as no
// word reaches across a space, so that a long paragraph costs what the word does.
std::optional<CharRange> word_run_at(std::u32string_view chars, size_t index);

}  // namespace penloft::core::words
