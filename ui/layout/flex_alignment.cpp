/*
 * Turns leftover space into offsets, along the main axis first and then across it, for items and
 * lines that already have their sizes. Both passes follow one pattern: take sizes, margins and
 * gaps from the inner size, pass the rest through a shared spacing rule, then walk a running
 * position. The main pass relies on target_main being final, the cross pass on each line's
 * cross_size and each item's hypothetical_cross. Auto margins come in as 0, and the passes write
 * their shares into the items' margins.
 */
#include "ui/layout/flex_alignment.h"

#include <algorithm>

namespace ui::layout_detail {
namespace {

// first is negative when content that is too large is centred or end-aligned, so it overflows at
// the start side too. between comes on top of the container's gap, not in its place.
struct Spacing {
    float first = 0;
    float between = 0;
};

// Space that does not divide (too little, or one item) falls back as CSS says: spacing
// between to the start, spacing around to the centre.
Spacing distribute(JustifyContent justify, float free, size_t count) {
    const auto n = static_cast<float>(count);
    switch (justify) {
        case JustifyContent::Start:
            return {};
        case JustifyContent::End:
            return {free, 0};
        case JustifyContent::Center:
            return {free / 2, 0};
        case JustifyContent::SpaceBetween:
            // 30 free over 4 items puts 10 in each of the three spaces; the count check keeps the
            // divisor above zero.
            if (free > 0 && count > 1) return {0, free / (n - 1)};
            return {};
        case JustifyContent::SpaceAround:
            // 60 free over 3 items gives 20 between neighbours and half of that, 10, at each edge.
            if (free > 0 && count > 0) return {free / n / 2, free / n};
            return {free / 2, 0};
        case JustifyContent::SpaceEvenly:
            // Edges count as full spaces here: 60 free over 3 items makes four spaces of 15.
            if (free > 0) return {free / (n + 1), free / (n + 1)};
            return {free / 2, 0};
    }
    return {};
}

// The count is unsigned, so taking 1 from an empty range would wrap to a huge number.
float gaps(float gap, size_t count) {
    return count > 1 ? gap * static_cast<float>(count - 1) : 0.0f;
}

}  // namespace

void align_main(std::span<FlexItem> items, std::span<const FlexLine> lines, const Container& c,
                float inner_main) {
    const int main = c.main;
    // Margins are physical; a reversed line starts at the end side.
    const int start = c.reverse ? kEnd : kStart;
    const int end = 1 - start;
    for (const FlexLine& line : lines) {
        const auto line_items = items.subspan(line.begin, line.end - line.begin);
        float free = inner_main - gaps(c.gap[main], line_items.size());
        int auto_margins = 0;
        for (const FlexItem& item : line_items) {
            free -= item.target_main + item.margin_sum(main);
            auto_margins += item.margin_auto[main][0] + item.margin_auto[main][1];
        }
        // Auto margins take the free space before justify-content sees it: 30 left and two auto
        // margins give 15 to each. With free then set to 0, distribute adds nothing more.
        if (free > 0 && auto_margins > 0) {
            const float share = free / static_cast<float>(auto_margins);
            for (FlexItem& item : line_items)
                for (int side = 0; side < 2; ++side)
                    if (item.margin_auto[main][side]) item.margin[main][side] = share;
            free = 0;
        }
        const Spacing spacing = distribute(c.style->justify_content, free, line_items.size());
        float position = spacing.first;
        for (FlexItem& item : line_items) {
            position += item.margin[main][start];
            item.offset_main = position;
            position += item.target_main + item.margin[main][end] + c.gap[main] + spacing.between;
        }
    }
}

void align_cross(std::span<FlexItem> items, std::span<FlexLine> lines, const Container& c,
                 float inner_cross) {
    const int cross = c.cross;
    if (c.single_line) {
        // break_lines pushes a line even for no items, so lines[0] exists, and size_lines has
        // already settled its cross size.
        lines[0].offset = 0;
    } else {
        float free = inner_cross - gaps(c.gap[cross], lines.size());
        for (const FlexLine& line : lines)
            free -= line.cross_size;
        Spacing spacing;
        if (!c.style->align_content) {
            // Unset align_content stretches the lines: 40 free over two lines adds 20 to each.
            // Lines are not shrunk when space is short.
            if (free > 0)
                for (FlexLine& line : lines)
                    line.cross_size += free / static_cast<float>(lines.size());
        } else {
            spacing = distribute(*c.style->align_content, free, lines.size());
        }
        float position = spacing.first;
        for (FlexLine& line : lines) {
            line.offset = position;
            position += line.cross_size + c.gap[cross] + spacing.between;
        }
    }

    for (const FlexLine& line : lines) {
        for (uint32_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = items[i];
            const bool auto_start = item.margin_auto[cross][kStart];
            const bool auto_end = item.margin_auto[cross][kEnd];
            // A style's cross size or an auto margin rules out stretching, and the item then keeps
            // its hypothetical size.
            if (item.align == AlignItems::Stretch && !item.size[cross] && !auto_start &&
                !auto_end) {
                item.target_cross = clamp_between(line.cross_size - item.margin_sum(cross),
                                                  item.min_size[cross], item.max_size[cross]);
            } else {
                item.target_cross = item.hypothetical_cross;
            }
            const float free = line.cross_size - item.target_cross - item.margin_sum(cross);
            float shift = 0;
            if (auto_start || auto_end) {
                // With 20 free, two auto margins get 10 each and a single one gets all 20. Without
                // free space they are 0 and the item overflows at the end side.
                if (free > 0 && auto_start) shift = auto_end ? free / 2 : free;
                if (auto_start) item.margin[cross][kStart] = shift;
                if (auto_end) item.margin[cross][kEnd] = std::max(0.0f, free - shift);
                // The start margin is added to the offset below, so keeping the shift as well
                // would count it twice.
                shift = 0;
            } else if (item.align == AlignItems::End) {
                shift = free;
            } else if (item.align == AlignItems::Center) {
                shift = free / 2;
            }
            item.offset_cross = line.offset + item.margin[cross][kStart] + shift;
        }
    }
}

float static_offset(const Container& c, AlignItems self, int axis, float free) {
    if (axis == c.cross) {
        if (self == AlignItems::End) return free;
        if (self == AlignItems::Center) return free / 2;
        return 0;
    }
    // Only End and Center move a lone box on the main axis; the other values leave it at
    // main-start. Reversing mirrors that: with 40 free, Start gives 40 and Center stays at 20.
    float offset = 0;
    if (c.style->justify_content == JustifyContent::End) offset = free;
    if (c.style->justify_content == JustifyContent::Center) offset = free / 2;
    return c.reverse ? free - offset : offset;
}

}  // namespace ui::layout_detail
