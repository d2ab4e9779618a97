// The bytes of a text file as UTF-8, whichever of the encodings other editors write it came in:
// UTF-8, UTF-16 marked by its byte-order mark, or else Windows-1252. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vorn/common/bytes.h"

namespace penloft::core::import {

inline constexpr std::string_view windows_1252_notice =
    "the file is not UTF-8 and was read as Windows-1252";

// UTF-8 as it is; UTF-16 (little or big endian) after its byte-order mark, an unpaired
// surrogate as U+FFFD; anything else byte by byte as Windows-1252, saying so in `notices`.
std::string decoded_text(vorn::ByteSpan content, std::vector<std::string>* notices);

}  // namespace penloft::core::import
