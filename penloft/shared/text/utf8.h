// Walking UTF-8 text one character at a time, by byte offset. Bytes that are not well-formed
// UTF-8 read as U+FFFD one byte each, so any bytes can be walked. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace penloft::shared {

struct DecodedChar {
    char32_t c = 0;
    // Bytes it takes; at least 1.
    size_t length = 1;
};

// The character starting at `offset`; requires offset < text.size().
DecodedChar char_at(std::string_view text, size_t offset);
// The character ending at `offset`; requires 0 < offset <= text.size().
DecodedChar char_before(std::string_view text, size_t offset);
// The characters of `text`, as char_at reads them.
uint64_t char_count(std::string_view text);

}  // namespace penloft::shared
