// A UTF-8 text as its characters (Unicode scalar values), for walking text by projected
// position. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

namespace penloft::core {

// The text must be valid UTF-8, as every text of a document is.
std::u32string to_chars(std::string_view utf8);

}  // namespace penloft::core
