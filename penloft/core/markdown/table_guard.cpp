/*
 * Finds the rows that could delimit a Markdown table and puts a backslash before the first visible
 * character of those whose table is over the limits. It is one forward pass: `Lines` hands out the
 * lines, `delimiter_columns` sizes a candidate row, and the rows after it are consumed up to the
 * first blank line. The output string is started only at the first table refused, so a text whose
 * tables all fit is never copied.
 */
#include "penloft/core/markdown/table_guard.h"

#include <algorithm>

namespace penloft::core::markdown {

namespace {

bool is_blank_row(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The columns of a line that could be a table's delimiter row, else 0.
size_t delimiter_columns(std::string_view line) {
    if (line.find_first_not_of("|:- \t") != std::string_view::npos) return 0;
    if (line.find('|') == std::string_view::npos) return 0;
    size_t columns = 0;
    // Each stretch between pipes counts when it holds a dash, so "|---|:-:|" gives 2: the empty
    // stretches at both ends add nothing.
    for (size_t start = 0; start <= line.size();) {
        const size_t end = std::min(line.find('|', start), line.size());
        if (line.substr(start, end - start).find('-') != std::string_view::npos) ++columns;
        start = end + 1;
    }
    return columns;
}

class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool done() const { return start_ >= text_.size(); }
    size_t start() const { return start_; }
    std::string_view next() {
        const size_t end = std::min(text_.find('\n', start_), text_.size());
        const std::string_view line = text_.substr(start_, end - start_);
        start_ = end + 1;
        return line;
    }

private:
    std::string_view text_;
    size_t start_ = 0;
};

}  // namespace

std::optional<std::string> without_large_tables(std::string_view text) {
    std::optional<std::string> guarded;
    size_t copied = 0;
    size_t cells_taken = 0;
    for (Lines lines(text); !lines.done();) {
        const size_t row_start = lines.start();
        const std::string_view row = lines.next();
        const size_t columns = delimiter_columns(row);
        if (columns == 0) continue;
        // The head row, and every row up to a blank line (or the text's end).
        size_t rows = 1;
        while (!lines.done()) {
            if (is_blank_row(lines.next())) break;
            ++rows;
        }
        // Column counts are bounded by the line's length; rows by the text's lines.
        if (columns <= max_table_columns && rows <= max_table_cells / columns &&
            cells_taken + columns * rows <= max_table_cells) {
            // Only a table that is kept uses up the budget, so a refused one leaves room for
            // smaller ones after it.
            cells_taken += columns * rows;
            continue;
        }
        if (!guarded) guarded.emplace();
        const size_t at = row_start + row.find_first_not_of(" \t");
        guarded->append(text.substr(copied, at - copied));
        *guarded += '\\';
        // The escaped character itself is still to be copied, by the next append.
        copied = at;
    }
    if (guarded) guarded->append(text.substr(copied));
    return guarded;
}

}  // namespace penloft::core::markdown
