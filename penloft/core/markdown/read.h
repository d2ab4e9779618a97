// Markdown text (GFM with front matter) read into blocks: paragraphs, headings, list items with
// their depth and number, line breaks, code, table rows and the four marks, also from the
// em, strong, u and del tags; everything else is dropped. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/import/block.h"

namespace penloft::core::markdown {

// `text` must be valid UTF-8; a leading byte-order mark and control characters but tab and line
// ends are dropped before parsing. Never fails, in time and memory that grow with the text's
// length: the tree is walked without recursion, depths past 9 read as 9, and marks nested in
// marks of their kind count once. Tables too large for `without_large_tables` read as
// paragraphs of their lines, pipes and all, and `notices`, where given, gets `wide_table_notice`
// once; the other tables stay tables. Block quotes and list items opened on one line past 64 deep read as
// text from there on, with `deep_nesting_notice`.
std::vector<import::Block> read(std::string_view text, std::vector<std::string>* notices = nullptr);

inline constexpr std::string_view wide_table_notice =
    "a table of more than 500 columns, or past 50,000 cells in the file, was read as text";
inline constexpr std::string_view deep_nesting_notice =
    "block quotes and lists nested more than 64 deep were read as text";

}  // namespace penloft::core::markdown
