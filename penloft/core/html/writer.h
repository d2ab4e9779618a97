// Blocks as an HTML fragment for the clipboard: paragraphs, headings, nested lists, line breaks
// and the four marks, with no wrapper or line ends. A block whose spaces and tabs HTML would
// collapse keeps them in a span styled "white-space:pre-wrap". Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "penloft/core/import/block.h"

namespace penloft::core::html {

// An item of depth 0 is written as one of depth 1.
std::string write(const std::vector<import::Block>& blocks);

// Appends the block's lines, parted by "<br>", with their marks as properly nested tags.
void write_block_text(std::string& out, const import::Block& block);

}  // namespace penloft::core::html
