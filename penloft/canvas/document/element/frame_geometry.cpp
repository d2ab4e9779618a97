/*
 * Lends the main column's blocks from its shared placement, valid while that lives.
 */
#include "penloft/canvas/document/element/frame_geometry.h"

namespace penloft::canvas {

std::span<const BlockLayout> FrameGeometry::main_blocks() const {
    if (!main_shape_parts.placed) return {};
    return main_shape_parts.placed->blocks;
}

}  // namespace penloft::canvas
