/*
 * Maps between byte offsets, points and visual lines of a wrapped paragraph, and paints it. The
 * layout stays one unwrapped line, so a visual line is just a byte range of it: x values are
 * shifted by the x of the range's start, and the row comes from dividing y by the line height. Hit
 * testing, caret placement and painting all take their ranges from the same wrap offsets.
 */
#include "ui/text/wrapped_line.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/text/line_painter.h"

namespace ui {

WrappedLine::WrappedLine(std::shared_ptr<const WrappedLayout> layout,
                         std::optional<float> wrap_width, std::vector<DecorationRun> decorations)
    : layout_(std::move(layout)), wrap_width_(wrap_width), decorations_(std::move(decorations)) {}

// A negative wrap width counts as 0.
float WrappedLine::width() const {
    return std::max(0.0f, wrap_width_.value_or(layout().width));
}

Size WrappedLine::size(float line_height) const {
    float widest = 0;
    for (size_t line = 0; line < line_count(); ++line)
        widest = std::max(widest, visible_width(line));
    return {widest, static_cast<float>(line_count()) * line_height};
}

size_t WrappedLine::line_start(size_t line) const {
    return line == 0 ? 0 : layout_->wrap_offsets[line - 1];
}

size_t WrappedLine::line_end(size_t line) const {
    return line < layout_->wrap_offsets.size() ? layout_->wrap_offsets[line] : len();
}

float WrappedLine::line_width(size_t line) const {
    return std::abs(layout().x_for_index(line_end(line)) - layout().x_for_index(line_start(line)));
}

// Used for measuring and aligning, where trailing spaces must not count; hit testing uses
// `line_width`, which includes them.
float WrappedLine::visible_width(size_t line) const {
    const size_t end =
        line < layout_->visible_ends.size() ? layout_->visible_ends[line] : line_end(line);
    return std::abs(layout().x_for_index(end) - layout().x_for_index(line_start(line)));
}

size_t WrappedLine::line_of(size_t index) const {
    return static_cast<size_t>(
        std::upper_bound(layout_->wrap_offsets.begin(), layout_->wrap_offsets.end(), index) -
        layout_->wrap_offsets.begin());
}

Point WrappedLine::position_for_index(size_t index, float line_height) const {
    const size_t line = line_of(std::min(index, len()));
    const float x = layout().x_for_index(index) - layout().x_for_index(line_start(line));
    return {x, static_cast<float>(line) * line_height};
}

std::optional<size_t> WrappedLine::index_for_position(Point position, float line_height) const {
    // Written as negated comparisons so that NaN is refused too.
    if (!(position.y >= 0) || !(line_height > 0)) return std::nullopt;
    const float row = std::floor(position.y / line_height);
    // Compared as floats before the cast, since converting a float too large for size_t is
    // undefined.
    if (row >= static_cast<float>(line_count())) return std::nullopt;
    const auto line = static_cast<size_t>(row);
    if (position.x < 0 || position.x >= line_width(line)) return std::nullopt;
    const auto index = layout().index_for_x(position.x + layout().x_for_index(line_start(line)));
    // A hit that belongs to a neighbouring visual line's range is no hit on this one.
    if (!index || *index < line_start(line) || *index >= line_end(line)) return std::nullopt;
    return index;
}

size_t WrappedLine::closest_index_for_position(Point position, float line_height) const {
    size_t line = 0;
    // With no usable line height, or a y at or above the top, the first line is taken.
    if (position.y > 0 && line_height > 0) {
        const float row = std::floor(position.y / line_height);
        line =
            row >= static_cast<float>(line_count()) ? line_count() - 1 : static_cast<size_t>(row);
    }
    const size_t start = line_start(line);
    // The search is bounded to this line's range, so an x far to either side cannot land on
    // another line.
    return layout().closest_index_for_x(position.x + layout().x_for_index(start), start,
                                        line_end(line));
}

std::pair<size_t, size_t> WrappedLine::lines_meeting(float top, float bottom,
                                                     float line_height) const {
    if (!(line_height > 0) || std::isnan(top) || std::isnan(bottom)) return {0, line_count()};
    const auto clamped = [&](float line) {
        // NaN fails this test and becomes 0; the next one caps at the line count before the cast.
        if (!(line > 0)) return size_t{0};
        if (!(line < static_cast<float>(line_count()))) return line_count();
        return static_cast<size_t>(line);
    };
    // A line's glyphs and marks may reach a line's height beyond its box.
    const size_t first = clamped(std::floor(top / line_height) - 1);
    return {first, std::max(first, clamped(std::ceil(bottom / line_height) + 1))};
}

void WrappedLine::paint(Point origin, float line_height, TextAlign align, float align_width,
                        SceneBuilder& scene) const {
    // The mask and `origin` share coordinates, so subtracting `origin.y` gives heights from the
    // first line's top.
    const Bounds& mask = scene.content_mask().bounds;
    const auto [first, end] =
        lines_meeting(mask.top() - origin.y, mask.bottom() - origin.y, line_height);
    for (size_t line = first; line < end; ++line) {
        // A visible width of 60 in 100 leaves 40: centred text moves by 20, right-aligned by 40. A
        // line wider than `align_width` gets a negative indent and starts left of `origin`.
        const float slack = align_width - visible_width(line);
        const float indent = align == TextAlign::Center  ? slack / 2
                             : align == TextAlign::Right ? slack
                                                         : 0;
        const Point line_origin{origin.x + indent,
                                origin.y + static_cast<float>(line) * line_height};
        paint_line_part(layout(), decorations_, line_start(line), line_end(line), line_origin,
                        line_height, scene);
    }
}

}  // namespace ui
