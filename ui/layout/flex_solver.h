// Sizes and places one frame's boxes by the CSS flexbox algorithm: flex lines, flexible lengths
// with the freeze loop, alignment, absolute boxes and relative offsets. One solver serves one
// `compute_layout` call; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "ui/layout/flex_item.h"
#include "ui/layout/layout_tree.h"

namespace ui::layout_detail {

class FlexSolver {
public:
    // `computation` tells apart the answers kept by earlier ones; it must differ from theirs.
    FlexSolver(LayoutTree& tree, FlexScratch& scratch, uint32_t computation);

    // Sizes `id` and everything under it for `query`, leaving each box's size, its position
    // relative to its parent's border box and its content size in the tree.
    Size layout(uint32_t id, const Query& query);

private:
    // The border-box size `id` takes for `query`, placing nothing.
    Size measure(uint32_t id, const Query& query);
    Size compute(uint32_t id, const Query& asked, bool perform);
    Size compute_leaf(uint32_t id, const Query& query, bool perform);
    Size compute_flex(uint32_t id, const Query& query, bool perform);
    Size call_measure(uint32_t measured, const Query& content_query);
    void hide_subtree(uint32_t id);

    // The container's steps, in the order it takes them.
    void collect_items(uint32_t id, const Container& c, bool perform);
    void size_item_main(FlexItem& item, const Container& c);
    void break_lines(std::span<FlexItem> items, const Container& c);
    float content_main_size(std::span<FlexItem> items, std::span<const FlexLine> lines,
                            const Container& c);
    void size_item_cross(FlexItem& item, const Container& c);
    float size_lines(std::span<FlexItem> items, std::span<FlexLine> lines, const Container& c);
    void place_items(std::span<const FlexItem> items, const Container& c,
                     const std::array<float, 2>& inner_used);
    void place_absolute_children(uint32_t id, const Container& c, Size size,
                                 const std::array<float, 2>& inner_used);
    Size content_extent(uint32_t id, const Container& c) const;

    LayoutTree& tree_;
    FlexScratch& scratch_;
    uint32_t computation_;
};

}  // namespace ui::layout_detail
