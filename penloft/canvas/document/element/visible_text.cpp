/*
 * Paints the shaped text of a column's visible blocks and, in a second pass, list markers for a
 * given set of block indices. The text pass records the index of each block it paints, which is
 * the form the marker pass takes its blocks in. Both add the column's origin to block positions,
 * so what they record is in window coordinates.
 */
#include "penloft/canvas/document/element/visible_text.h"

#include <algorithm>

#include "penloft/canvas/document/element/document_element.h"
#include "penloft/canvas/list_marker.h"
#include "ui/window/window.h"

namespace penloft::canvas {

PaintedColumn paint_visible_text(const PaintColumn& column, float vt, float vh, ui::Window& window) {
    PaintedColumn painted;
    // Block tops count from the column's origin, so the window range is shifted first: vt 500, vh
    // 800 and an origin at 120 select 380 to 1180.
    const auto [first, end] = visible_blocks(column.blocks, vt - column.origin.y, vt + vh - column.origin.y);
    for (size_t i = first; i < end; ++i) {
        // A block with no exact shape is left out of the record as well as the painting.
        if (i >= column.exact.size() || !column.exact[i]) continue;
        const BlockLayout& block = column.blocks[i];
        const WrappedText& shape = *column.exact[i];
        const ui::Point origin{block.shape.left + column.origin.x, block.top + column.origin.y};
        shape.line().paint(origin, block.shape.line_height, window.scene_builder());
        painted.blocks.push_back(i);
        const float natural = shape.natural_width();
        const float wrap = shape.width();
        // Each wrap offset starts a further line: two offsets at line height 20 give a height of
        // 60.
        painted.text_rects.push_back(
            {origin, {std::min(natural, wrap), block.shape.line_height * float(shape.wrap_offsets().size() + 1)}});
    }
    return painted;
}

std::vector<MarkerRecord> paint_list_markers(std::span<const BlockLayout> blocks,
                                             const PreparedColumn* prepared,
                                             std::span<const size_t> painted, ui::Point origin,
                                             const ElementStyle& style, ui::Window& window) {
    std::vector<MarkerRecord> markers;
    if (prepared == nullptr) return markers;
    const ui::Hsla colour = tint(style.palette.ink, style.palette.text_alpha);
    const float indent = style.advance_ratio * style.font_size;
    for (size_t i : painted) {
        // An empty marker means the block is no list item.
        if (i >= blocks.size() || i >= prepared->markers.size() || prepared->markers[i].empty()) continue;
        const BlockFont& font = prepared->fonts[i];
        const float x = blocks[i].shape.left + origin.x - indent;
        const float y = blocks[i].top + origin.y;
        const ui::Bounds bounds = paint_marker(colour, prepared->markers[i],
                                               {*font.font, font.font_size, font.line_height}, window, x, y);
        markers.push_back({prepared->markers[i], i, bounds});
    }
    return markers;
}

}  // namespace penloft::canvas
