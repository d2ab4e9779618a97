// Reading UTF-8 one character at a time, forgiving malformed bytes: every byte that does not
// start a well-formed sequence stands for one replacement character, so any bytes can be shaped.
#pragma once

#include <cstddef>
#include <string_view>

namespace ui {

struct Utf8Char {
    char32_t code_point = 0;
    // Bytes the character takes: 1..4.
    size_t length = 1;
};

// The character starting at byte `at`, which must be before the end of `text`.
Utf8Char decode_utf8_char(std::string_view text, size_t at);

}  // namespace ui
