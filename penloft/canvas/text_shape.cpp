#include "penloft/canvas/text_shape.h"

#include <algorithm>
#include <cmath>

namespace penloft::canvas {

float WrappedText::width() const {
    return std::max(0.0f, line_.width());
}

float WrappedText::x_for_index(size_t index) const {
    const auto& stops = line_.layout().stops;
    const auto found = std::lower_bound(stops.begin(), stops.end(), index,
                                        [](const ui::CaretStop& stop, size_t at) { return stop.index < at; });
    if (found == stops.end() || found->index >= line_.len()) return line_.layout().width;
    return found->x;
}

std::expected<size_t, size_t> WrappedText::find(ui::Point point, float line_height,
                                                bool closest) const {
    const auto& wraps = line_.wrap_offsets();
    const float row = line_height > 0 ? std::floor(std::max(point.y, 0.0f) / line_height) : 0;
    if (!(row <= float(wraps.size()))) return std::unexpected(size_t{0});
    const size_t line = static_cast<size_t>(row);
    const size_t start = line == 0 ? 0 : wraps[line - 1];
    const size_t end = line < wraps.size() ? wraps[line] : len();
    const float left = x_for_index(start);
    const float x = point.x;
    if (x < 0) return std::unexpected(start);
    if (x >= x_for_index(end) - left) return std::unexpected(end);
    const auto& stops = line_.layout().stops;
    // The stops of this visual line that begin a glyph.
    auto first = std::lower_bound(stops.begin(), stops.end(), start,
                                  [](const ui::CaretStop& stop, size_t at) { return stop.index < at; });
    size_t under = start;
    float under_x = 0;
    for (auto stop = first; stop != stops.end() && stop->index < end; ++stop) {
        const float stop_x = stop->x - left;
        if (stop_x <= x) {
            under = stop->index;
            under_x = stop_x;
        } else {
            if (closest && stop_x - x < x - under_x) return stop->index;
            break;
        }
    }
    if (closest) {
        // Past the last glyph's left edge the line's end may be nearer.
        const float end_x = x_for_index(end) - left;
        auto next = std::upper_bound(stops.begin(), stops.end(), under,
                                     [](size_t at, const ui::CaretStop& stop) { return at < stop.index; });
        const bool last = next == stops.end() || next->index >= end;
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
    lines.push_back({start, len});
    return lines;
}

BlockShape BlockShape::from_shape(std::shared_ptr<const TextShape> shape, float line_height) {
    BlockShape block;
    block.lines = visual_lines(shape->len(), shape->wrap_offsets());
    block.shape = std::move(shape);
    block.line_height = line_height;
    return block;
}

float BlockShape::own_height() const {
    return line_height * float(std::max<size_t>(lines.size(), 1));
}

}  // namespace penloft::canvas
