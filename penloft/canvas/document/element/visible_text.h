// Painting the text of a column's visible blocks and their list markers, and recording what was
// drawn. The same for the main column, the second column and each take-stack panel. Paint phase.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "penloft/canvas/document/element/exact_shapes.h"
#include "penloft/canvas/document/element/frame_geometry.h"
#include "penloft/canvas/palette.h"
#include "penloft/canvas/prepared_column.h"

namespace ui {
class Window;
}

namespace penloft::canvas {

struct PaintColumn {
    std::span<const BlockLayout> blocks;
    ui::Point origin;
    const ExactShapes& exact;
};

// Paints the blocks meeting [vt, vt + vh] (window coordinates) and records their indices and
// text rectangles.
PaintedColumn paint_visible_text(const PaintColumn& column, float vt, float vh, ui::Window& window);

// Paints the markers of the painted blocks that have one, right-aligned one average character
// left of their text, in the ink at the text alpha.
std::vector<MarkerRecord> paint_list_markers(std::span<const BlockLayout> blocks,
                                             const PreparedColumn* prepared,
                                             std::span<const size_t> painted, ui::Point origin,
                                             const ElementStyle& style, ui::Window& window);

}  // namespace penloft::canvas
