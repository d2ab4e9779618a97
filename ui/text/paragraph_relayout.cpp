#include "ui/text/paragraph_relayout.h"

#include <algorithm>

#include "ui/text/paragraph_chunks.h"

namespace ui {
namespace {

// A line this near the wrap width may have been laid out twice by the platform, whose first
// pass calls it too wide: its rounding is not ours.
constexpr float kWidthMargin = 0.5f;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Whether a visual line of `paragraph`, without the spaces it ends with, is wider than the wrap
// width, or nearly so.
bool overflows(const LaidOutParagraph& paragraph, float wrap_width) {
    size_t start = 0;
    for (size_t line = 0; line <= paragraph.wraps.size(); ++line) {
        const size_t end = line < paragraph.wraps.size() ? paragraph.wraps[line] : paragraph.text.size();
        size_t visible = end;
        while (visible > start && is_blank(paragraph.text[visible - 1]))
            --visible;
        const float width = paragraph.line.x_for_index(visible) - paragraph.line.x_for_index(start);
        if (width > wrap_width - kWidthMargin) return true;
        start = end;
    }
    return false;
}

}  // namespace

std::optional<size_t> relayout_start(const LaidOutParagraph& earlier, std::string_view text,
                                     size_t same, float wrap_width) {
    if (!earlier.line.pieces.empty() || overflows(earlier, wrap_width)) return std::nullopt;
    // The earlier line starts before the change, latest first.
    const auto before = std::lower_bound(earlier.wraps.begin(), earlier.wraps.end(), same);
    for (auto start = before; start != earlier.wraps.begin();) {
        const size_t at = *--start;
        if (!breaks_afresh(text, at)) continue;
        // Where the line's first word and the spaces after it end: the line above was found full
        // when that word did not fit.
        size_t word_end = at;
        while (word_end < same && !is_blank(text[word_end]))
            ++word_end;
        while (word_end < same && is_blank(text[word_end]))
            ++word_end;
        if (word_end + kBreakContext <= same) return at;
    }
    return std::nullopt;
}

std::optional<ParagraphLayout> join_relayout(const LaidOutParagraph& earlier, size_t start,
                                             const ParagraphLayout& tail, std::string_view text,
                                             float wrap_width) {
    const LineLayout& head = earlier.line;
    const LineLayout& rest = tail.line;
    if (rest.ascent < head.ascent || rest.descent < head.descent || rest.stops.empty() ||
        start + rest.len != text.size()) {
        return std::nullopt;
    }
    if (overflows({text.substr(start), rest, tail.wrap_offsets}, wrap_width)) return std::nullopt;

    ParagraphLayout joined;
    LineLayout& line = joined.line;
    line.font_size = rest.font_size;
    line.ascent = rest.ascent;
    line.descent = rest.descent;
    line.len = text.size();
    const float x = head.x_for_index(start);
    line.width = x + rest.width;

    for (const ShapedRun& run : head.runs) {
        ShapedRun kept{run.font, {}};
        for (const ShapedGlyph& glyph : run.glyphs) {
            if (glyph.index < start) kept.glyphs.push_back(glyph);
        }
        if (!kept.glyphs.empty()) line.runs.push_back(std::move(kept));
    }
    for (ShapedRun run : rest.runs) {
        for (ShapedGlyph& glyph : run.glyphs) {
            glyph.position.x += x;
            glyph.index += start;
        }
        line.runs.push_back(std::move(run));
    }
    line.stops.reserve(head.stops_before(start) + rest.stops.size());
    line.stops.assign(head.stops.begin(), head.stops.begin() + static_cast<std::ptrdiff_t>(head.stops_before(start)));
    for (CaretStop stop : rest.stops) {
        stop.index += start;
        stop.x += x;
        stop.left += x;
        stop.right += x;
        line.stops.push_back(stop);
    }

    const auto kept = std::lower_bound(earlier.wraps.begin(), earlier.wraps.end(), start);
    joined.wrap_offsets.assign(earlier.wraps.begin(), kept);
    joined.wrap_offsets.push_back(start);
    for (const size_t wrap : tail.wrap_offsets)
        joined.wrap_offsets.push_back(start + wrap);
    return joined;
}

}  // namespace ui
