// Long paragraphs shaped piece by piece, so that an edit reshapes the piece it falls in and not
// the whole paragraph: where the pieces end, how their shaped lines join into the paragraph's,
// and how the joined line breaks into visual lines. Pure; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "ui/text/line_layout.h"

namespace ui {

// Paragraphs from this many bytes are shaped in pieces.
inline constexpr size_t kPiecewiseParagraph = 8 * 1024;

// Whether `text` may be shaped in pieces: none of it runs right to left, whose order depends on
// the whole paragraph.
bool shapes_piecewise(std::string_view text);

// Where the pieces of `text` end, ascending, the last at its end. A piece ends after the spaces
// that follow a sentence once it holds enough text, or after any space once it holds too much,
// so that an edit moves no piece end outside the sentences around it.
std::vector<size_t> piece_ends(std::string_view text);

// The pieces' lines, shaped one after another, as one line: each piece's offsets move by the
// bytes before it and its x by the widths before it.
LineLayout join_pieces(std::span<const LineLayout* const> pieces);

// Where the visual lines after the first begin when `line`, the shaped `text`, is broken to fit
// `wrap_width`: between words where it can (the spaces a line ends with hang past its edge),
// between characters where a word is wider than the line. A wrap width of 0 or less breaks at
// every word and never inside one.
std::vector<size_t> break_into_lines(const LineLayout& line, std::string_view text,
                                     float wrap_width);

}  // namespace ui
