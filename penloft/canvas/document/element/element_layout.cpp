#include "penloft/canvas/document/element/element_layout.h"

namespace penloft::canvas {
namespace {

// A column no frame holds any more is stacked again in place: within one frame's layout it is
// placed once more after each round of shaping.
void place_column(std::shared_ptr<const PlacedBlocks>& placed, std::span<const shared::TextBlock> blocks,
                  std::span<const BlockShape> shapes, const AlignedHeights& aligned) {
    if (placed && placed.use_count() == 1) {
        blocks::place_into(const_cast<PlacedBlocks&>(*placed), blocks, shapes, aligned);
        return;
    }
    placed = std::make_shared<const PlacedBlocks>(blocks::place(blocks, shapes, aligned));
}

}  // namespace

void ElementLayout::place_columns() {
    if (!main_prepared) return;
    AlignedHeights aligned;
    const bool with_second = second_prepared && second;
    if (with_second) {
        aligned = blocks::aligned_heights(main_prepared->shown->blocks, main.shapes,
                                          second_prepared->shown->blocks, second->shapes);
    }
    place_column(main.placed, main_prepared->shown->blocks, main.shapes, aligned);
    if (with_second) place_column(second->placed, second_prepared->shown->blocks, second->shapes, aligned);
}

}  // namespace penloft::canvas
