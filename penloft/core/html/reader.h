// HTML from the clipboard as blocks: block elements as paragraphs, h1 to h6 as headings, list
// items with their depth and kind, table rows as lines of tab-parted cells, and the four marks
// from tags, style attributes and the page's class rules. Everything else is dropped.
// Pure function; any thread.
#pragma once

#include <string_view>
#include <vector>

#include "penloft/core/import/block.h"

namespace penloft::core::html {

// Never fails. Markup nested deeper than `deepest_markup`, or longer than 4 GiB, gives no
// blocks, so that paste goes on to the clipboard's other formats.
std::vector<import::Block> read(std::string_view markup);

}  // namespace penloft::core::html
