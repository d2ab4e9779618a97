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

}  // namespace penloft::core
