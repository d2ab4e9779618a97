/*
 * Pairs a shared layout with its decorations and paints the line whole, as the byte range from 0
 * to the layout's length.
 */
#include "ui/text/shaped_line.h"

#include <utility>

#include "ui/text/line_painter.h"

namespace ui {

// `layout` must not be null: painting dereferences it.
ShapedLine::ShapedLine(std::shared_ptr<const LineLayout> layout,
                       std::vector<DecorationRun> decorations)
    : layout_(std::move(layout)), decorations_(std::move(decorations)) {}

void ShapedLine::paint(Point origin, float line_height, SceneBuilder& scene) const {
    paint_line_part(*layout_, decorations_, 0, layout_->len, origin, line_height, scene);
}

}  // namespace ui
