// The shape pass: the measure callback of the element's layout. Chooses the column geometry,
// re-shapes columns whose text or width changed, shapes the blocks on and near the screen
// exactly, keeps the first visible block in place while estimates turn exact, lays out the
// take-stack panels and answers the element's size. Main thread, inside the frame's layout.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "penloft/canvas/document/element/element_layout.h"
#include "ui/core/geometry.h"
#include "ui/element/scroll_handle.h"
#include "ui/layout/layout_engine.h"

namespace ui {
class TextSystem;
}

namespace penloft::canvas {

// What the prepare pass hands the measure callback.
struct ShapeInputs {
    std::optional<uint64_t> stack_anchor_start;
    bool has_stack = false;
    std::vector<size_t> main_pinned;
    std::vector<size_t> second_pinned;
    ElementStyle style;
    std::shared_ptr<std::optional<float>> last_width;
    std::shared_ptr<ElementLayout> layout;
    ui::ScrollHandle scroll;
    std::shared_ptr<ShapeCache> shape_cache;
    float viewport_height = 0;
    // Room after the last line, so that it can scroll clear of what lies over the view's foot.
    float end_inset = 0;
    ui::TextSystem* text_system = nullptr;
};

ui::Size shape_pass(const ShapeInputs& inputs, ui::KnownDimensions known, ui::AvailableSpace width);

struct ColumnGeometry {
    float band_width = 0;
    float column_width = 0;
    float column_margin = 0;
    float element_width = 0;
};

// The columns at element width `width`: two halves with a stack or second column, else one.
ColumnGeometry column_geometry(float width, bool two_columns, float measure);

}  // namespace penloft::canvas
