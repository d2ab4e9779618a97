// Blocks as RTF for the clipboard: 7-bit ASCII with every other character as \u escapes,
// headings as styles \s1..\s6, list items in list tables, marks as \i, \b, \ul and \strike.
// Pure function; any thread.
#pragma once

#include <string>
#include <vector>

#include "penloft/core/import/block.h"

namespace penloft::core::rtf {

// Depths outside 1..9 and heading levels outside 1..6 are written as the nearest in range.
std::string write(const std::vector<import::Block>& blocks);

}  // namespace penloft::core::rtf
