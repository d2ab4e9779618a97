#include "ui/text/line_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {
namespace {

// Straight underlines sit below the descenders, so that they cross no letter; wavy ones (marks of
// misspelling) sit in the descent, where they are expected; strikethroughs cross the lower-case
// letters' middle.
constexpr float kWavyUnderlineDrop = 0.4f;  // of the descent
constexpr float kStrikethroughRise = 0.3f;  // of the ascent

float baseline_in_box(const LineLayout& layout, float top, float line_height) {
    return top + (line_height - (layout.ascent + layout.descent)) / 2 + layout.ascent;
}

// Finds the decoration run of a byte offset among runs that start at `starts`.
class Decorations {
public:
    explicit Decorations(std::span<const DecorationRun> runs) : runs_(runs) {
        size_t start = 0;
        starts_.reserve(runs.size());
        for (const auto& run : runs) {
            starts_.push_back(start);
            start += run.len;
        }
    }

    Hsla color_at(size_t index) const {
        if (runs_.empty()) return {};
        const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
        const auto run = after == starts_.begin() ? 0 : after - starts_.begin() - 1;
        return runs_[static_cast<size_t>(run)].color;
    }

private:
    std::span<const DecorationRun> runs_;
    std::vector<size_t> starts_;
};

// Paints the glyphs of `runs` whose characters lie from `start` to `end`; the runs' offsets are
// moved by `offset` into the line's.
void paint_runs(const std::vector<ShapedRun>& runs, size_t offset, float font_size,
                const Decorations& colors, size_t start, size_t end, Point shift,
                SceneBuilder& scene) {
    for (const auto& run : runs) {
        if (run.glyphs.empty()) continue;
        // A run's offsets run one way, so its ends tell whether any of it lies in the part.
        const size_t first = std::min(run.glyphs.front().index, run.glyphs.back().index) + offset;
        const size_t last = std::max(run.glyphs.front().index, run.glyphs.back().index) + offset;
        if (last < start || first >= end) continue;
        GlyphRun pending{
            .font = run.font, .font_size = font_size, .color = {}, .glyphs = {}, .mask = {}};
        const auto flush = [&] {
            if (!pending.glyphs.empty()) scene.paint_glyphs(pending);
            pending.glyphs.clear();
        };
        // Offsets ascend or descend along the run, so the part's glyphs lie together.
        const bool ascending = run.glyphs.front().index <= run.glyphs.back().index;
        const auto from = std::partition_point(
            run.glyphs.begin(), run.glyphs.end(), [&](const ShapedGlyph& glyph) {
                return ascending ? glyph.index + offset < start : glyph.index + offset >= end;
            });
        for (auto each = from; each != run.glyphs.end(); ++each) {
            const size_t index = each->index + offset;
            if (index < start || index >= end) break;
            const Hsla color = colors.color_at(index);
            if (color != pending.color) {
                flush();
                pending.color = color;
            }
            pending.glyphs.push_back({each->id, each->position + shift});
        }
        flush();
    }
}

// As paint_runs, for the runs of `line` and of the pieces it is joined from.
void paint_line_runs(const LineLayout& line, size_t offset, float font_size,
                     const Decorations& colors, size_t start, size_t end, Point shift,
                     SceneBuilder& scene) {
    if (line.pieces.empty()) {
        paint_runs(line.runs, offset, font_size, colors, start, end, shift, scene);
        return;
    }
    auto piece = std::upper_bound(
        line.pieces.begin(), line.pieces.end(), start,
        [&](size_t at, const LinePiece& each) { return at < each.offset + offset; });
    if (piece != line.pieces.begin()) --piece;
    for (; piece != line.pieces.end() && piece->offset + offset < end; ++piece) {
        paint_line_runs(*piece->line, piece->offset + offset, font_size, colors, start, end,
                        {shift.x + piece->x, shift.y}, scene);
    }
}

}  // namespace

void paint_line_part(const LineLayout& layout, std::span<const DecorationRun> decorations,
                     size_t start, size_t end, Point origin, float line_height,
                     SceneBuilder& scene) {
    const float shift_x = origin.x - layout.x_for_index(start);
    const float baseline = baseline_in_box(layout, origin.y, line_height);

    // Each decoration run clipped to the part, as a span of x along the line.
    struct Span {
        const DecorationRun* run;
        float left;
        float width;
    };
    std::vector<Span> spans;
    size_t run_start = 0;
    for (const auto& run : decorations) {
        const size_t from = std::max(run_start, start);
        const size_t to = std::min(run_start + run.len, end);
        run_start += run.len;
        if (from >= to) continue;
        const float a = layout.x_for_index(from);
        const float b = layout.x_for_index(to);
        spans.push_back({&run, std::min(a, b) + shift_x, std::abs(b - a)});
    }

    for (const auto& span : spans) {
        if (!span.run->background) continue;
        scene.paint_quad(Quad{.bounds = {{span.left, origin.y}, {span.width, line_height}},
                              .mask = {},
                              .background = *span.run->background,
                              .border_color = {},
                              .border_widths = {},
                              .border_style = BorderStyle::Solid,
                              .corner_radii = {}});
    }
    paint_line_runs(layout, 0, layout.font_size, Decorations(decorations), start, end,
                    {shift_x, baseline}, scene);
    for (const auto& span : spans) {
        if (const auto& underline = span.run->underline) {
            scene.paint_underline(
                Underline{.origin = {span.left, baseline + layout.descent *
                                                                (underline->wavy
                                                                     ? kWavyUnderlineDrop
                                                                     : 1.0f)},
                          .width = span.width,
                          .thickness = underline->thickness,
                          .color = underline->color.value_or(span.run->color),
                          .wavy = underline->wavy,
                          .mask = {}});
        }
        if (const auto& strikethrough = span.run->strikethrough) {
            scene.paint_underline(
                Underline{.origin = {span.left, baseline - layout.ascent * kStrikethroughRise -
                                                    strikethrough->thickness / 2},
                          .width = span.width,
                          .thickness = strikethrough->thickness,
                          .color = strikethrough->color.value_or(span.run->color),
                          .wavy = false,
                          .mask = {}});
        }
    }
}

}  // namespace ui
