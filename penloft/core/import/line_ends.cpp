/*
 * Two linear scans over text: one folds carriage returns into LF, the other cuts at runs of LF.
 * The second knows no other line end, so text that may hold CR has to go through the first before
 * it.
 */
#include "penloft/core/import/line_ends.h"

namespace penloft::core::import {

std::string normalize_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back('\n');
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

std::vector<std::string_view> split_paragraphs(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\n') {
            ++i;
            continue;
        }
        size_t run_end = i;
        while (run_end < text.size() && text[run_end] == '\n')
            ++run_end;
        // In "a\nb\n\n\nc" the single LF at 1 is stepped over; the run from 3 to 6 ends the piece
        // "a\nb" and the next starts at 6.
        if (run_end - i >= 2) {
            pieces.push_back(text.substr(start, i - start));
            start = run_end;
        }
        i = run_end;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace penloft::core::import
