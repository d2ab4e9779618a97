// ShapedColumn: a column's blocks in two grades of shape: estimated from an average advance, or
// exact from the text system for the blocks near the screen. Rebuilt when the prepared column or
// its width changes, carrying exact shapes of unchanged blocks over. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "penloft/canvas/blocks.h"
#include "penloft/canvas/document/element/exact_shapes.h"
#include "penloft/canvas/prepared_column.h"

namespace ui {
class TextSystem;
}

namespace penloft::canvas {

// Average advances by (font size bits, weight bits).
using AdvanceCache = std::map<std::pair<uint32_t, uint32_t>, float>;

struct ShapedColumn {
    // By block, the keys of the blocks shaped exactly or tried: few of a long column's blocks
    // ever come near the screen.
    std::unordered_map<size_t, ShapeKey> keys;
    ExactShapes exact;
    std::vector<BlockShape> shapes;
    std::shared_ptr<const BlockPieces> source;
    std::shared_ptr<const PlacedBlocks> placed = std::make_shared<const PlacedBlocks>();

    // Every block estimated, except unchanged ones of `old` at the same width, which keep
    // their shapes.
    static ShapedColumn rebuild(const PreparedColumn& prepared, ShapedColumn old,
                                const ReuseMap& reuse, bool same_width, float column_width,
                                AdvanceCache& advances, ui::TextSystem& text_system);

    struct Counts {
        uint64_t keys = 0;
        uint64_t shaped = 0;
    };
    // Shapes the listed blocks that are not exact yet. A block the text system refuses keeps
    // its estimate and is reported.
    Counts shape_blocks(const PreparedColumn& prepared, std::span<const size_t> indices,
                        float column_width, const ElementStyle& style, ShapeCache& cache,
                        ui::TextSystem& text_system);

    bool all_exact(std::span<const size_t> indices) const;
};

// The estimated shape of block `index`.
BlockShape estimated_shape(const PreparedColumn& prepared, size_t index, float column_width,
                           AdvanceCache& advances, ui::TextSystem& text_system);

}  // namespace penloft::canvas
