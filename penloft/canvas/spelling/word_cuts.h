// Where the words of a text lie for the word checker: Unicode word boundaries, as the caret's
// moves by word see them. Pure functions; any thread.
#pragma once

#include <functional>
#include <string_view>

#include "penloft/canvas/spelling/word_checker.h"

namespace penloft::canvas {

// The [start, end) byte ranges of the words of `text`, in order.
SpellRanges word_ranges(std::string_view text);

// The words of `text` that `spelt_right` refuses. Words holding a digit are not asked about:
// numbers, dates and codes are not spelling.
SpellRanges misspelt_words(std::string_view text,
                           const std::function<bool(std::string_view)>& spelt_right);

}  // namespace penloft::canvas
