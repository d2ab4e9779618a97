// An edited paragraph laid out again from shortly before its first change: the visual lines
// above keep the glyphs and caret stops of the earlier layout, and the text from there on is laid
// out alone and joined on, so that a key costs the lines around it and not the paragraph. A
// joined layout is the one that laying out the whole paragraph gives, or none is made. Pure; any
// thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "ui/text/platform_text_system.h"

namespace ui {

// A paragraph laid out at a width: its text, its line and where its visual lines wrap.
struct LaidOutParagraph {
    std::string_view text;
    const LineLayout& line;
    std::span<const size_t> wraps;
};

// Where the paragraph `text`, whose first `same` bytes and fonts are those of `earlier` laid out
// at `wrap_width`, may be laid out again from: the start of a visual line before the change
// where line breaking begins afresh and whose first word ends well before the change, so that
// the lines above it break as they broke. None when no line qualifies, or when a line of
// `earlier` is wider than the wrap width, which the platform lays out twice.
std::optional<size_t> relayout_start(const LaidOutParagraph& earlier, std::string_view text,
                                     size_t same, float wrap_width);

// The lines of `earlier` before `start`, followed by `tail`, the text from `start` on laid out
// alone at `wrap_width`, as the layout of the paragraph `text`. None when a line of the tail is
// wider than the wrap width, or when its fonts reach less far above or below the baseline than
// the earlier paragraph's: the lines above might have reached further than the whole does now.
std::optional<ParagraphLayout> join_relayout(const LaidOutParagraph& earlier, size_t start,
                                             const ParagraphLayout& tail, std::string_view text,
                                             float wrap_width);

}  // namespace ui
