// The plain-text export: blocks apart by a blank line, items of one list by a line feed, items
// led by "-" or their number and indented two spaces per level, deleted text left out.
// Pure function; any thread.
#pragma once

#include <string>
#include <vector>

#include "penloft/core/import/block.h"

namespace penloft::core::export_ {

// One line feed after the last block; none for no blocks.
std::string plain_text(const std::vector<import::Block>& blocks);

}  // namespace penloft::core::export_
