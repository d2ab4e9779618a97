#include "penloft/canvas/document/element/element_layout.h"

namespace penloft::canvas {

void ElementLayout::place_columns() {
    if (!main_prepared) return;
    AlignedHeights aligned;
    const bool with_second = second_prepared && second;
    if (with_second) {
        aligned = blocks::aligned_heights(main_prepared->shown->blocks, main.shapes,
                                          second_prepared->shown->blocks, second->shapes);
    }
    main.placed = std::make_shared<const PlacedBlocks>(
        blocks::place(main_prepared->shown->blocks, main.shapes, aligned));
    if (with_second) {
        second->placed = std::make_shared<const PlacedBlocks>(
            blocks::place(second_prepared->shown->blocks, second->shapes, aligned));
    }
}

}  // namespace penloft::canvas
