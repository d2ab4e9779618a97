// The flex solver's last steps: items and absolute boxes placed in their container, relative
// offsets applied, and the extent of the children measured for scrolling.
#include <algorithm>

#include "ui/layout/flex_alignment.h"
#include "ui/layout/flex_solver.h"

namespace ui::layout_detail {
namespace {

Point to_point(const std::array<float, 2>& axes) {
    return {axes[0], axes[1]};
}

}  // namespace

// Lays out each item at its final size and writes its position, measured from the container's
// border-box corner. Both align passes must have run, since it reads target sizes and offsets from
// them.
void FlexSolver::place_items(std::span<const FlexItem> items, const Container& c,
                             const std::array<float, 2>& inner_used) {
    const int main = c.main;
    const int cross = c.cross;
    for (const FlexItem& item : items) {
        std::array<float, 2> size{};
        size[main] = item.target_main;
        size[cross] = item.target_cross;
        Query query;
        query.known = {size[0], size[1]};
        query.available = {AvailableSpace::definite(size[0]), AvailableSpace::definite(size[1])};
        // The same containing block as in the sizing queries, so the item's own fractions resolve
        // as they did when it was measured.
        query.parent = c.inner;
        layout(item.id, query);

        std::array<float, 2> position{};
        // offset_main counts from main-start, which is the far side when reversed: in an inner
        // size of 100, an item of 30 at offset 10 lands at 100 - 10 - 30 = 60.
        position[main] =
            c.box.padding_border[main][kStart] +
            (c.reverse ? inner_used[main] - item.offset_main - item.target_main : item.offset_main);
        position[cross] = c.box.padding_border[cross][kStart] + item.offset_cross;
        // In-flow items are only shifted by their insets; siblings stay where they are. The start
        // inset wins when both are given, and fractions use the used inner size, which is known by
        // now even for a container sized by its content.
        for (int axis = 0; axis < 2; ++axis) {
            const auto& inset = item.style->inset[axis];
            if (auto start = inset[kStart].resolve(inner_used[axis])) {
                position[axis] += *start;
            } else if (auto end = inset[kEnd].resolve(inner_used[axis])) {
                position[axis] -= *end;
            }
        }
        tree_.nodes[item.id].position = to_point(position);
    }
}

// Sizes and places the children that collect_items left out. It runs after the container's size is
// final, since insets, sizes and margins resolve against it, and the results cannot change that
// size.
void FlexSolver::place_absolute_children(uint32_t id, const Container& c, Size size,
                                         const std::array<float, 2>& inner_used) {
    const Node& node = tree_.nodes[id];
    const NodeStyle& container = node.style;
    // Absolute boxes are placed within the padding box.
    const std::array<float, 2> outer{size.width, size.height};
    std::array<float, 2> block{};
    for (int axis = 0; axis < 2; ++axis)
        block[axis] = std::max(
            0.0f, outer[axis] - container.border[axis][kStart] - container.border[axis][kEnd]);
    const OptSize block_size{block[0], block[1]};

    for (uint32_t i = 0; i < node.child_count; ++i) {
        const uint32_t child_id = tree_.child_ids[node.first_child + i];
        const NodeStyle& style = tree_.nodes[child_id].style;
        if (style.display == Display::None || style.position != Position::Absolute) continue;

        BoxModel box = BoxModel::of(style, block_size);
        AxisEdges<std::optional<float>> inset;
        AxisEdges<float> margin{};
        Query query;
        query.parent = block_size;
        for (int axis = 0; axis < 2; ++axis) {
            float taken = 0;
            for (int side = 0; side < 2; ++side) {
                inset[axis][side] = style.inset[axis][side].resolve(block[axis]);
                margin[axis][side] = style.margin[axis][side].resolve_or_zero(block[0]);
                taken += inset[axis][side].value_or(0.0f) + margin[axis][side];
            }
            // Two insets stretch a box that has no size of its own: in a block of 200, insets of
            // 10 and 30 without margins leave 160.
            if (!box.size[axis] && inset[axis][kStart] && inset[axis][kEnd])
                box.size[axis] = box.clamp(axis, block[axis] - taken);
            query.available[axis] = AvailableSpace::definite(std::max(0.0f, block[axis] - taken));
        }
        // BoxModel::of tried the ratio before the insets were looked at, so it is applied again
        // for an axis they have just fixed.
        box.fill_by_ratio(style.aspect_ratio);
        query.known = box.size;
        // An axis that is still open takes its measured size. Both are then known to layout, which
        // arranges the child's content at exactly that size.
        if (!box.size[0] || !box.size[1]) {
            const Size measured = measure(child_id, query);
            if (!box.size[0]) query.known[0] = measured.width;
            if (!box.size[1]) query.known[1] = measured.height;
        }
        const Size laid = layout(child_id, query);
        const std::array<float, 2> child_size{laid.width, laid.height};

        std::array<float, 2> position{};
        for (int axis = 0; axis < 2; ++axis) {
            const auto& auto_margin = style.margin[axis];
            float& start_margin = margin[axis][kStart];
            float& end_margin = margin[axis][kEnd];
            const auto start = inset[axis][kStart];
            const auto end = inset[axis][kEnd];
            if (start && end) {
                // Auto margins count as 0 in this sum, so free is what they can share. A child of
                // 100 in a block of 200 with zero insets is centred by a start margin of 50.
                const float free =
                    block[axis] - *start - *end - child_size[axis] - start_margin - end_margin;
                if (auto_margin[kStart].is_auto() && auto_margin[kEnd].is_auto()) {
                    start_margin = free / 2;
                } else if (auto_margin[kStart].is_auto()) {
                    // An auto end margin needs no case, because with both insets given the
                    // position is counted from the start.
                    start_margin = free;
                }
            }
            if (start) {
                position[axis] = container.border[axis][kStart] + *start + start_margin;
            } else if (end) {
                // Counted back from the far edge of the padding box: in a block of 200, a child of
                // 50 with an end inset of 10 and no margin starts 140 past the border.
                position[axis] = container.border[axis][kStart] + block[axis] - *end -
                                 child_size[axis] - end_margin;
            } else {
                // Without insets the box stands where it would as the container's only item, so
                // the free space is that of the content box, not of the padding box used above.
                const float free = inner_used[axis] - child_size[axis] - start_margin - end_margin;
                const AlignItems self = style.align_self.value_or(container.align_items);
                position[axis] = c.box.padding_border[axis][kStart] +
                                 static_offset(c, self, axis, free) + start_margin;
            }
        }
        tree_.nodes[child_id].position = to_point(position);
    }
}

// Finds how far the children reach to the right and down from the container's border-box corner.
// It reads positions, sizes and content that placing has just written, so it must come last.
// Overflow to the left or above does not count, as the extent starts at 0.
Size FlexSolver::content_extent(uint32_t id, const Container& c) const {
    const Node& node = tree_.nodes[id];
    std::array<float, 2> extent{};
    for (uint32_t i = 0; i < node.child_count; ++i) {
        const Node& child = tree_.nodes[tree_.child_ids[node.first_child + i]];
        if (child.style.display == Display::None) continue;
        const std::array<float, 2> position{child.position.x, child.position.y};
        const std::array<float, 2> size{child.size.width, child.size.height};
        const std::array<float, 2> content{child.content.width, child.content.height};
        // A child at 10 with size 50 and content 120 reaches 130 if its overflow is visible and 60
        // if it is not.
        for (int axis = 0; axis < 2; ++axis) {
            // What overflows a child that does not clip can be scrolled to as well.
            const float reach = child.style.overflow[axis] == Overflow::Visible
                                    ? std::max(size[axis], content[axis])
                                    : size[axis];
            const float end_margin = child.style.margin[axis][kEnd].resolve_or_zero(c.inner[0]);
            extent[axis] = std::max(extent[axis], position[axis] + reach + end_margin);
        }
    }
    std::array<float, 2> content{};
    // Positions already include the leading padding and border, so only the end side is added.
    // Without visible children the padding and borders remain.
    for (int axis = 0; axis < 2; ++axis)
        content[axis] = std::max(c.box.padding_border_sum[axis],
                                 extent[axis] + c.box.padding_border[axis][kEnd]);
    return {content[0], content[1]};
}

}  // namespace ui::layout_detail
