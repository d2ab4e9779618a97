/*
 * Stacks a column's blocks by a running y and answers geometry questions from the stack.
 * aligned_heights compares both columns first; its result goes into place or place_into, which set
 * the tops that the queries then read. The queries take offsets of the whole column and subtract
 * the block's start before asking its shape, whose line starts and x positions count from there.
 * Some find blocks by binary search, so blocks must lie in ascending order of offsets.
 */
#include "penloft/canvas/blocks.h"

#include <algorithm>
#include <cmath>

namespace penloft::canvas {
namespace {

// Index of the first block whose end is after `start`, and one past the last whose start is
// before `end`.
std::pair<size_t, size_t> overlapping(std::span<const BlockLayout> blocks, uint64_t start,
                                      uint64_t end) {
    // Both searches leave out blocks that only touch the range. With blocks [0, 5) and [6, 10),
    // the range 5 to 6 gives first = 1 and last = 1, an empty pair.
    const auto first = std::partition_point(blocks.begin(), blocks.end(),
                                            [&](const BlockLayout& b) { return b.end <= start; });
    const auto last = std::partition_point(first, blocks.end(),
                                           [&](const BlockLayout& b) { return b.start < end; });
    return {size_t(first - blocks.begin()), size_t(last - blocks.begin())};
}

// The last visual line whose start satisfies `before`.
template <class Pred>
size_t last_line(const SharedList<VisualLine>& lines, Pred before) {
    // Stays 0 when no line qualifies, which is a valid index only because callers rule out an
    // empty list first.
    size_t found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (before(lines[i].start)) found = i;
    }
    return found;
}

// Covers `[a, b)`, counted from the block's start, with at most three rectangles: the first line
// from a to the right edge, the full lines between as one, and the last line up to b. With lines
// starting at 0, 10, 20 and 30, the range 4 to 25 gives first = 0 and last = 2, so the middle one
// is a single line high.
void selection_rects(const BlockLayout& block, uint64_t a, uint64_t b, bool continues,
                     std::vector<ui::Bounds>& out) {
    const auto& shape = block.shape;
    if (shape.lines.empty() || a >= b || !shape.shape) return;
    const TextShape& text = *shape.shape;
    const float left = shape.left;
    const float right = left + text.width();
    const float lh = shape.line_height;
    const size_t first = last_line(shape.lines, [&](size_t s) { return s <= a; });
    const size_t last = last_line(shape.lines, [&](size_t s) { return s < b; });
    // Subtracting the x of the line's start turns a position along the whole text into one along
    // this visual line.
    const float xa = left + text.x_for_index(a) - text.x_for_index(shape.lines[first].start);
    const float xb = continues
                         ? right
                         : left + text.x_for_index(b) - text.x_for_index(shape.lines[last].start);
    const float top = block.top;
    if (first >= last) {
        out.push_back({{xa, top + float(first) * lh}, {xb - xa, lh}});
        return;
    }
    out.push_back({{xa, top + float(first) * lh}, {right - xa, lh}});
    if (last - first > 1) {
        out.push_back({{left, top + float(first + 1) * lh}, {right - left, float(last - first - 1) * lh}});
    }
    out.push_back({{left, top + float(last) * lh}, {xb - left, lh}});
}

}  // namespace

std::vector<ui::Bounds> BlockLayout::text_rects(uint64_t from, uint64_t to) const {
    std::vector<ui::Bounds> rects;
    const uint64_t s = std::max(from, start);
    const uint64_t e = std::min(to, end);
    if (s >= e || !shape.shape) return rects;
    const uint64_t a = s - start;
    const uint64_t b = e - start;
    const TextShape& text = *shape.shape;
    for (size_t i = 0; i < shape.lines.size(); ++i) {
        const auto& line = shape.lines[i];
        // Clips the range to the line's own end, so a rectangle stops with the text instead of
        // running to the block's right edge as in selection_rects.
        const uint64_t ps = std::max<uint64_t>(a, line.start);
        const uint64_t pe = std::min<uint64_t>(b, line.end);
        if (ps >= pe) continue;
        const float t = text.x_for_index(line.start);
        const float u = text.x_for_index(ps);
        const float v = text.x_for_index(pe);
        rects.push_back({{shape.left + u - t, top + float(i) * shape.line_height},
                         {v - u, shape.line_height}});
    }
    return rects;
}

namespace blocks {

uint8_t kind_of(const shared::TextBlock& block) {
    return block.section_start ? 1 : 0;
}

PlacedBlocks place(std::span<const shared::TextBlock> blocks, std::span<const BlockShape> shapes,
                   const AlignedHeights& aligned) {
    PlacedBlocks placed;
    place_into(placed, blocks, shapes, aligned);
    return placed;
}

void place_into(PlacedBlocks& placed, std::span<const shared::TextBlock> blocks,
                std::span<const BlockShape> shapes, const AlignedHeights& aligned) {
    const size_t n = std::min(blocks.size(), shapes.size());
    // Blocks that stay keep their old shape at the same index, which the comparison below relies
    // on to save copies.
    placed.blocks.resize(n);
    float y = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& source = blocks[i];
        // The gap lies above the top and outside the block's height; the first block gets its gap
        // too.
        y += source.space_above;
        BlockLayout& block = placed.blocks[i];
        block.start = source.start;
        block.end = source.end;
        if (block.shape.shape != shapes[i].shape || !(block.shape.lines == shapes[i].lines)) {
            block.shape = shapes[i];
        } else {
            block.shape.line_height = shapes[i].line_height;
            block.shape.left = shapes[i].left;
            block.shape.estimated = shapes[i].estimated;
        }
        block.top = y;
        const auto found = aligned.find(source.id);
        // With 0 the maximum below falls back to the block's own height.
        block.aligned_height = found != aligned.end() ? found->second : 0;
        block.kind = kind_of(source);
        block.level = source.section_level;
        const float own = block.own_height();
        // Alignment adds room below a block and never shrinks it: aligned 40 and own 32 put the
        // next block 8 px lower. A NaN own height counts as the aligned height alone, so it can't
        // spread to the tops below.
        y += std::isnan(own) ? block.aligned_height : std::max(block.aligned_height, own);
    }
    placed.height = y;
}

AlignedHeights aligned_heights(std::span<const shared::TextBlock> main_blocks,
                               std::span<const BlockShape> main_shapes,
                               std::span<const shared::TextBlock> second_blocks,
                               std::span<const BlockShape> second_shapes) {
    struct Seen {
        int count = 0;
        float height = 0;
    };
    std::unordered_map<core::Ulid, Seen, core::UlidHash> seen;
    const auto count = [&](std::span<const shared::TextBlock> blocks,
                           std::span<const BlockShape> shapes) {
        const size_t n = std::min(blocks.size(), shapes.size());
        for (size_t i = 0; i < n; ++i) {
            auto& entry = seen[blocks[i].id];
            ++entry.count;
            // Rounds up before comparing: 30.2 and 41.5 give 42. The order of arguments matters,
            // as std::max returns its first when the second is NaN, so a NaN height is passed
            // over.
            entry.height = std::max(entry.height, std::ceil(shapes[i].own_height()));
        }
    };
    count(main_blocks, main_shapes);
    count(second_blocks, second_shapes);
    AlignedHeights heights;
    for (const auto& [id, entry] : seen) {
        // An id met once has nothing to line up with; place_into won't find it and uses 0.
        if (entry.count > 1) heights.emplace(id, entry.height);
    }
    return heights;
}

size_t block_at(std::span<const BlockLayout> blocks, uint64_t offset) {
    const auto after = std::partition_point(blocks.begin(), blocks.end(),
                                            [&](const BlockLayout& b) { return b.start <= offset; });
    // Steps back from the first block starting after the offset, so an offset in a gap belongs to
    // the block before it, and of blocks sharing a start the last wins.
    return after == blocks.begin() ? 0 : size_t(after - blocks.begin()) - 1;
}

ui::Point caret_point(std::span<const BlockLayout> blocks, uint64_t offset, bool at_line_start) {
    if (blocks.empty()) return {0, 0};
    const BlockLayout& block = blocks[block_at(blocks, offset)];
    const auto& lines = block.shape.lines;
    if (lines.empty() || !block.shape.shape) return {0, block.top};
    // An offset before the first block counts as its start; the plain unsigned difference would
    // wrap round.
    const uint64_t within = offset > block.start ? offset - block.start : 0;
    size_t line = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (within > lines[i].start || (within == lines[i].start && (i == 0 || at_line_start))) {
            line = i;
        }
    }
    const TextShape& text = *block.shape.shape;
    const float x = block.shape.left + text.x_for_index(within) - text.x_for_index(lines[line].start);
    return {x, block.top + float(line) * block.shape.line_height};
}

std::optional<uint64_t> hit_test(std::span<const BlockLayout> blocks, ui::Point point) {
    const BlockLayout* nearest = nullptr;
    float best = 0;
    for (const auto& block : blocks) {
        // Zero inside the block, else the vertical gap to it. The strict comparison below keeps
        // the upper block on a tie.
        const float distance = std::max({block.top - point.y, point.y - block.bottom(), 0.0f});
        if (nearest == nullptr || distance < best) {
            nearest = &block;
            best = distance;
        }
    }
    if (nearest == nullptr) return std::nullopt;
    const BlockLayout& block = *nearest;
    // The nearest block still has to contain the point vertically. Room added by alignment lies
    // below bottom() and so gives no hit.
    if (point.y < block.top || point.y >= block.bottom() || block.shape.lines.empty() ||
        point.x < block.shape.left || !block.shape.shape) {
        return std::nullopt;
    }
    auto found = block.shape.shape->index_at({point.x - block.shape.left, point.y - block.top},
                                             block.shape.line_height);
    if (!found) return std::nullopt;
    return block.start + *found;
}

std::optional<LinePosition> line_step(std::span<const BlockLayout> blocks, size_t block,
                                      size_t line, int64_t n) {
    if (n == 0) return LinePosition{block, line};
    if (block >= blocks.size()) return std::nullopt;
    const int64_t s = n < 0 ? -1 : 1;
    const auto count = [&](size_t b) {
        // A block without lines counts as one, so that moves can stop on it.
        return std::max<size_t>(blocks[b].shape.lines.size(), 1);
    };
    const auto step = [&](LinePosition at) -> std::optional<LinePosition> {
        const int64_t candidate = int64_t(at.line) + s;
        if (candidate >= 0 && candidate < int64_t(count(at.block))) {
            return LinePosition{at.block, size_t(candidate)};
        }
        const int64_t next = int64_t(at.block) + s;
        if (next < 0 || next >= int64_t(blocks.size())) return std::nullopt;
        // Going up enters the block above at its last line, going down the one below at its first.
        return LinePosition{size_t(next), s < 0 ? count(size_t(next)) - 1 : 0};
    };
    auto at = step({block, line});
    if (!at) return std::nullopt;
    // Negating n + 1 instead of n keeps the smallest int64_t from overflowing; n = -3 gives 2 + 1
    // = 3 steps.
    const uint64_t steps = n < 0 ? uint64_t(-(n + 1)) + 1 : uint64_t(n);
    for (uint64_t i = 1; i < steps; ++i) {
        auto next = step(*at);
        // Only the first step may fail the whole call; later ones keep the last line reached.
        if (!next) break;
        at = next;
    }
    return at;
}

std::vector<ui::Bounds> range_rects(std::span<const BlockLayout> blocks, uint64_t start,
                                    uint64_t end) {
    std::vector<ui::Bounds> rects;
    const auto [first, last] = overlapping(blocks, start, end);
    for (size_t i = first; i < last; ++i) {
        const auto& block = blocks[i];
        const uint64_t s = std::max(start, block.start);
        const uint64_t e = std::min(end, block.end);
        // An empty block inside the range passes the search but has nothing to draw.
        if (s >= e) continue;
        // A range going on past this block fills its last line to the right edge; one ending
        // exactly at the block's end doesn't.
        selection_rects(block, s - block.start, e - block.start, end > block.end, rects);
    }
    return rects;
}

std::vector<ui::Bounds> text_rects(std::span<const BlockLayout> blocks, uint64_t start,
                                   uint64_t end) {
    std::vector<ui::Bounds> rects;
    const auto [first, last] = overlapping(blocks, start, end);
    for (size_t i = first; i < last; ++i) {
        // Each block clips the range to itself, so the column's offsets go in unchanged.
        auto more = blocks[i].text_rects(start, end);
        rects.insert(rects.end(), more.begin(), more.end());
    }
    return rects;
}

std::vector<core::Ulid> ids_in_range(std::span<const shared::TextBlock> blocks, size_t first,
                                     size_t last) {
    // A first at or past the clamped end gives an empty list.
    last = std::min(last, blocks.size());
    std::vector<core::Ulid> ids;
    for (size_t i = first; i < last; ++i)
        ids.push_back(blocks[i].id);
    return ids;
}

}  // namespace blocks
}  // namespace penloft::canvas
