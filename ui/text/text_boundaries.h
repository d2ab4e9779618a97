// Where the characters a reader sees (grapheme clusters) and the words of UTF-8 text begin and
// end, by Unicode's segmentation rules, so that editing never splits an accented letter, an emoji
// with its skin tone, a flag or a Hangul syllable. Offsets are bytes; an offset past the text
// counts as its end. The text must be well-formed UTF-8. Any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace ui {

// The first byte offset of a character before `offset`, or 0.
size_t previous_grapheme_boundary(std::string_view text, size_t offset);
// The first byte offset of a character boundary after `offset`, or the text's size.
size_t next_grapheme_boundary(std::string_view text, size_t offset);
// `offset` when it is a character boundary, else the boundary before it.
size_t grapheme_boundary_at_or_before(std::string_view text, size_t offset);

// Where the word before `offset` starts, skipping spaces and punctuation first; 0 when none.
size_t previous_word_start(std::string_view text, size_t offset);
// Where the word after `offset` ends, skipping spaces and punctuation first; the size when none.
size_t next_word_end(std::string_view text, size_t offset);

struct WordSpan {
    size_t start = 0;
    size_t end = 0;
};
// The word, or the run of spaces or punctuation, that holds the character at `offset` (the
// last one for an offset at the end); empty for empty text.
WordSpan word_around(std::string_view text, size_t offset);

}  // namespace ui
