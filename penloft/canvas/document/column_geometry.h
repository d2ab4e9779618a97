// What the view reads of the last frame to move the caret and follow the pointer: a column's
// laid-out blocks with their origin, the nearest block to a height, the nearest character
// boundary to a point within a block, and the visual line a caret stands on. Offsets are bytes.
// Pure functions; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "penloft/canvas/blocks.h"
#include "penloft/canvas/column.h"
#include "penloft/canvas/document/element/frame_geometry.h"

namespace penloft::canvas::document {

struct LaidOutColumn {
    std::shared_ptr<const PlacedBlocks> placed;
    // Where the column's text begins, in window coordinates.
    ui::Point origin;

    std::span<const BlockLayout> blocks() const {
        if (!placed) return {};
        return placed->blocks;
    }
};

// The blocks of `column` in the frame; a stack panel that is not in the frame gives the main
// column's.
LaidOutColumn laid_out_column(const FrameGeometry& frame, const Column& column);

// The block whose extent (at least one line) lies nearest to `y`; the earlier on ties.
// Requires blocks.
size_t nearest_block(std::span<const BlockLayout> blocks, float y);

// The nearest character boundary to (x, y) within the block (x in column coordinates, y from
// the block's top), relative to the block's start, and whether it lies at or left of the point.
std::pair<uint64_t, bool> closest_offset(const BlockLayout& block, float x, float y);

// The visual line of the block that a caret at `within` bytes into it stands on.
size_t caret_line(const BlockLayout& block, uint64_t within, bool at_line_start);

// The characters of UTF-8 text.
std::u32string chars_of(std::string_view text);

}  // namespace penloft::canvas::document
