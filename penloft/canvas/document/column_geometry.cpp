/*
 * Answers questions about the last frame's text layout: which column's blocks to read, which block
 * lies nearest a height, which byte a point falls on, and which visual line a byte stands on. A
 * window point can be narrowed step by step through column, block and offset, each result feeding
 * the next. Nothing here keeps state.
 */
#include "penloft/canvas/document/column_geometry.h"

#include <algorithm>
#include <cmath>

#include "penloft/shared/text/utf8.h"

namespace penloft::canvas::document {

LaidOutColumn laid_out_column(const FrameGeometry& frame, const Column& column) {
    if (column.kind == ColumnKind::Stack && frame.stack) {
        for (const auto& panel : frame.stack->panels) {
            if (panel.take_id == column.take) return {panel.shape_parts.placed, panel.text_origin};
        }
    }
    if (column.kind == ColumnKind::Second && frame.second) {
        return {frame.second->shape_parts.placed, frame.second->area.origin};
    }
    return {frame.main_shape_parts.placed, frame.main_area.origin};
}

size_t nearest_block(std::span<const BlockLayout> blocks, float y) {
    size_t best = 0;
    float best_distance = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        // A block without lines still counts as one line high: top 10 and line height 20 span 10
        // to 30, so y 35 is 5 away.
        const float lines = float(std::max<size_t>(block.shape.lines.size(), 1));
        const float bottom = block.top + block.shape.line_height * lines;
        const float distance = std::max({block.top - y, y - bottom, 0.0f});
        if (i == 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::pair<uint64_t, bool> closest_offset(const BlockLayout& block, float x, float y) {
    const auto& lines = block.shape.lines;
    if (lines.empty() || !block.shape.shape) return {0, true};
    const float line_height = block.shape.line_height;
    const float row_guess = line_height > 0 ? std::floor(y / line_height) : 0;
    // Points above or below the text are held to its first or last line: with three lines of
    // height 20, y 50 gives row 2, and so does y 90.
    const size_t row = size_t(std::clamp(row_guess, 0.0f, float(lines.size() - 1)));
    const float along = std::max(x - block.shape.left, 0.0f);
    const ui::Point point{along, float(row) * line_height};
    const TextShape& text = *block.shape.shape;
    const auto found = text.closest_index_at(point, line_height);
    size_t index = found ? *found : found.error();
    const float row_start = text.x_for_index(lines[row].start);
    // An answer at the text's very end is checked against the character under the point: if that
    // one runs from 40 to 50, a point at 43 is left of the middle, 45, and takes its start.
    if (index == text.len()) {
        if (const auto under = text.index_at(point, line_height)) {
            const float middle = (text.x_for_index(*under) + text.x_for_index(index)) / 2;
            if (along + row_start < middle) index = *under;
        }
    }
    return {index, text.x_for_index(index) <= along + row_start};
}

size_t caret_line(const BlockLayout& block, uint64_t within, bool at_line_start) {
    const auto& lines = block.shape.lines;
    size_t line = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (within > lines[i].start || (within == lines[i].start && (i == 0 || at_line_start))) line = i;
    }
    return line;
}

std::u32string chars_of(std::string_view text) {
    std::u32string chars;
    for (size_t at = 0; at < text.size();) {
        const auto decoded = shared::char_at(text, at);
        chars.push_back(decoded.c);
        at += decoded.length;
    }
    return chars;
}

}  // namespace penloft::canvas::document
