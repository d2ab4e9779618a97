// A column laid out as blocks stacked top to bottom, and the geometry asked of it: where an
// offset is drawn, what lies under a point, which line is n lines away and which rectangles
// cover a range. Offsets are UTF-8 bytes into the column's text; coordinates are px from the
// column's top left. Plain values and pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "penloft/canvas/text_shape.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/text/document_text.h"
#include "ui/core/geometry.h"

namespace penloft::canvas {

// A placed block; its id stays with the text block it was placed from, at the same index.
struct BlockLayout {
    uint64_t start = 0;
    uint64_t end = 0;
    BlockShape shape;
    float top = 0;
    // The room the block takes to line up with its node in the other column; 0 when unaligned.
    float aligned_height = 0;
    // 1 for a heading.
    uint8_t kind = 0;
    uint8_t level = 0;

    float own_height() const { return shape.own_height(); }
    float bottom() const { return top + own_height(); }
    // The tight rectangles of the text of `[start, end)` in this block, one per visual line.
    std::vector<ui::Bounds> text_rects(uint64_t start, uint64_t end) const;
};
// One per block of a column: a document of many short paragraphs places hundreds of thousands.
static_assert(sizeof(BlockLayout) == 72);

struct PlacedBlocks {
    std::vector<BlockLayout> blocks;
    float height = 0;
};

using AlignedHeights = std::unordered_map<core::Ulid, float, core::UlidHash>;

namespace blocks {

// 1 for a heading block of the shown text.
uint8_t kind_of(const shared::TextBlock& block);

// Pairs blocks with shapes by index up to the shorter list and stacks them.
PlacedBlocks place(std::span<const shared::TextBlock> blocks, std::span<const BlockShape> shapes,
                   const AlignedHeights& aligned);
// `placed` made what place answers, in the room it has: a shape kept by a block is not copied
// again, so that stacking a long column anew after shaping a few blocks allocates nothing.
void place_into(PlacedBlocks& placed, std::span<const shared::TextBlock> blocks,
                std::span<const BlockShape> shapes, const AlignedHeights& aligned);
// The heights, whole pixels up, of the nodes shown in both columns.
AlignedHeights aligned_heights(std::span<const shared::TextBlock> main_blocks,
                               std::span<const BlockShape> main_shapes,
                               std::span<const shared::TextBlock> second_blocks,
                               std::span<const BlockShape> second_shapes);

// The index of the last block starting at or before `offset`, else 0; requires blocks.
size_t block_at(std::span<const BlockLayout> blocks, uint64_t offset);

// The caret's top for `offset`; with `at_line_start` an offset at a wrap belongs to the next
// visual line. An empty column answers its origin.
ui::Point caret_point(std::span<const BlockLayout> blocks, uint64_t offset, bool at_line_start);
// The offset of the character exactly under `point`; none between blocks or past a line's end.
std::optional<uint64_t> hit_test(std::span<const BlockLayout> blocks, ui::Point point);

struct LinePosition {
    size_t block = 0;
    size_t line = 0;
    bool operator==(const LinePosition&) const = default;
};
// The visual line `n` lines away (negative is up); none when the first step leaves the column,
// and a longer move stops at its first or last line.
std::optional<LinePosition> line_step(std::span<const BlockLayout> blocks, size_t block,
                                      size_t line, int64_t n);

// Selection rectangles of `[start, end)`, block by block.
std::vector<ui::Bounds> range_rects(std::span<const BlockLayout> blocks, uint64_t start,
                                    uint64_t end);
// Tight text rectangles of `[start, end)`.
std::vector<ui::Bounds> text_rects(std::span<const BlockLayout> blocks, uint64_t start,
                                   uint64_t end);
// The ids of blocks first .. last - 1, clamped to the column.
std::vector<core::Ulid> ids_in_range(std::span<const shared::TextBlock> blocks, size_t first,
                                     size_t last);

}  // namespace blocks
}  // namespace penloft::canvas
