// The tables of a Markdown text that are too large to read as tables: the parser's cost grows
// with a table's width and with its cells, so the reader takes tables while they fit a budget of
// cells for the whole text and reads the others as text. Pure function; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::core::markdown {

inline constexpr size_t max_table_columns = 500;
inline constexpr size_t max_table_cells = 50'000;

// The text with the delimiter row ("|---|:-:|") of every table that is wider than
// `max_table_columns`, or whose cells (its columns times its rows up to the next blank line,
// head row included) would take the text's tables past `max_table_cells`, escaped so that it
// reads as text; none when every table fits. Time linear in the text's length.
std::optional<std::string> without_large_tables(std::string_view text);

}  // namespace penloft::core::markdown
