/*
 * Answers hit tests and caret positions on a wrapped line, and pairs a shape with its visual lines
 * for layout. The glyph layout is one unwrapped run, so a hit test first picks the visual line
 * from the height, then shifts stop positions by where that line starts in the run. Both public
 * lookups share that search and differ only in rounding.
 */
#include "penloft/canvas/text_shape.h"

#include <algorithm>
#include <cmath>

namespace penloft::canvas {

float WrappedText::width() const {
    return std::max(0.0f, line_.width());
}

float WrappedText::x_for_index(size_t index) const {
    const ui::LineLayout& layout = line_.layout();
    const size_t at = layout.stops_before(index);
    // No stop is left at or after the index, so the answer is the right edge.
    if (at == layout.stop_count()) return layout.width;
    const ui::CaretStop stop = layout.stop(at);
    return stop.index >= line_.len() ? layout.width : stop.x;
}

std::expected<size_t, size_t> WrappedText::find(ui::Point point, float line_height,
                                                bool closest) const {
    const auto& wraps = line_.wrap_offsets();
    const float row = line_height > 0 ? std::floor(std::max(point.y, 0.0f) / line_height) : 0;
    // Written as a negation so that NaN fails too, before the cast to an integer. With two wraps,
    // rows 0 to 2 pass.
    if (!(row <= float(wraps.size()))) return std::unexpected(size_t{0});
    const size_t line = static_cast<size_t>(row);
    const size_t start = line == 0 ? 0 : wraps[line - 1];
    const size_t end = line < wraps.size() ? wraps[line] : len();
    const float left = x_for_index(start);
    const float x = point.x;
    if (x < 0) return std::unexpected(start);
    if (x >= x_for_index(end) - left) return std::unexpected(end);
    const ui::LineLayout& layout = line_.layout();
    // The stops of this visual line that begin a glyph.
    size_t under = start;
    float under_x = 0;
    size_t next = layout.stops_before(start);
    for (; next < layout.stop_count(); ++next) {
        const ui::CaretStop stop = layout.stop(next);
        if (stop.index >= end) break;
        const float stop_x = stop.x - left;
        if (stop_x > x) {
            // With stops at 10 and 20, x = 16 is 4 from the right one and 6 from the left, so 20's
            // index wins; a tie at 15 stays with the left.
            if (closest && stop_x - x < x - under_x) return stop.index;
            break;
        }
        under = stop.index;
        under_x = stop_x;
    }
    if (closest) {
        // Past the last glyph's left edge the line's end may be nearer.
        const float end_x = x_for_index(end) - left;
        const bool last = next == layout.stop_count() || layout.stop(next).index >= end;
        if (last && end_x - x < x - under_x) return end;
    }
    return under;
}

std::expected<size_t, size_t> WrappedText::index_at(ui::Point point, float line_height) const {
    return find(point, line_height, false);
}

std::expected<size_t, size_t> WrappedText::closest_index_at(ui::Point point,
                                                            float line_height) const {
    return find(point, line_height, true);
}

std::vector<VisualLine> visual_lines(size_t len, const std::vector<size_t>& wrap_offsets) {
    std::vector<VisualLine> lines;
    lines.reserve(wrap_offsets.size() + 1);
    size_t start = 0;
    for (size_t wrap : wrap_offsets) {
        lines.push_back({start, wrap});
        start = wrap;
    }
    // The last line runs to the end, so there is one line even without wraps: length 12 with wraps
    // 5 and 9 gives 0 to 5, 5 to 9 and 9 to 12.
    lines.push_back({start, len});
    return lines;
}

BlockShape BlockShape::from_shape(std::shared_ptr<const TextShape> shape, float line_height) {
    BlockShape block;
    // Must come before the shape is moved into the block.
    block.lines = visual_lines(shape->len(), shape->wrap_offsets());
    block.shape = std::move(shape);
    block.line_height = line_height;
    return block;
}

float BlockShape::own_height() const {
    return line_height * float(std::max<size_t>(lines.size(), 1));
}

}  // namespace penloft::canvas
