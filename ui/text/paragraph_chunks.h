// Long paragraphs shaped piece by piece, so that an edit reshapes the piece it falls in and not
// the whole paragraph: where the pieces end, how their shaped lines join into the paragraph's,
// and how the joined line breaks into visual lines. Pure; any thread.
#pragma once

#include <cstddef>
#include <memory>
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

// The pieces' lines, shaped one after another, as one line that shares them: each piece's
// offsets move by the bytes before it and its x by the widths before it. None may be empty.
LineLayout join_pieces(std::span<const std::shared_ptr<const LineLayout>> pieces);

// Break opportunities stand on a few characters either side; an edit this near one may move it.
inline constexpr size_t kBreakContext = 16;

// Whether the line breaking rules find a break before `at` whatever came before it, and from
// there on find the breaks they find in the whole text: so where breaking may begin afresh. That
// holds between a letter or digit followed by a few spaces and a letter or digit; a long run of
// spaces is not looked through.
bool breaks_afresh(std::string_view text, size_t at);

// Where the visual lines after the first begin when `line`, the shaped `text`, is broken to fit
// `wrap_width`: between words where it can (the spaces a line ends with hang past its edge),
// between characters where a word is wider than the line. A wrap width of 0 or less breaks at
// every word and never inside one.
std::vector<size_t> break_into_lines(const LineLayout& line, std::string_view text,
                                     float wrap_width);

// A paragraph's wraps as break_into_lines finds them, each with the break opportunity that was
// being tried when the line before it was found full: what the wrap depends on.
struct BrokenLines {
    std::vector<size_t> wraps;
    std::vector<size_t> decided;
};

// What an edited paragraph keeps of its breaking before the edit: its text and shape are the
// old ones before `same_until`, and from `same_from` on the old ones `moved` bytes earlier (in
// the edited paragraph's offsets).
struct EarlierLines {
    const BrokenLines* lines = nullptr;
    size_t same_until = 0;
    size_t same_from = 0;
    std::ptrdiff_t moved = 0;
};

// As break_into_lines, but the lines of `earlier` that cannot have changed are kept: those
// decided before the edit, and after it those from where a new wrap meets an old one. So an
// edit costs the lines around it, not the paragraph.
BrokenLines break_lines(const LineLayout& line, std::string_view text, float wrap_width,
                        const EarlierLines& earlier);

}  // namespace ui
