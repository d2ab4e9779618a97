// A UTF-8 text as its characters (Unicode scalar values), for walking text by projected
// position, and bytes from outside made into UTF-8 text. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "vorn/common/bytes.h"

namespace penloft::core {

// The text must be valid UTF-8, as every text of a document is.
std::u32string to_chars(std::string_view utf8);
// `c` must be a scalar value.
void append_utf8(std::string& out, char32_t c);
std::string to_utf8(std::u32string_view chars);
// Bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string utf8_lossy(vorn::ByteSpan bytes);
// UTF-8 text without Unicode White_Space at either end; trimming stops at invalid bytes.
std::string_view trim_white_space(std::string_view text);
// ASCII letters in lower case, all else as it was.
std::string lower_ascii(std::string_view text);

}  // namespace penloft::core
