// Input methods count in UTF-16 code units; the framework counts UTF-8 bytes. The offsets come
// from outside the program, so they are clamped rather than trusted.
#pragma once

#include <cstddef>
#include <string_view>

namespace ui {

// The byte offset in `utf8` of the character boundary at `utf16_offset` UTF-16 units. An offset
// past the end gives the text's length; one inside a surrogate pair or a malformed sequence gives
// the boundary before it.
size_t utf8_offset_from_utf16(std::string_view utf8, size_t utf16_offset);
// The UTF-16 offset of byte `utf8_offset` of `utf8`; an offset inside a character counts the
// whole character, one past the end gives the text's length in units.
size_t utf16_offset_from_utf8(std::string_view utf8, size_t utf8_offset);

}  // namespace ui
