// FrameGeometry: everything one frame of the document element computed and drew: the rectangles
// paint fills, those the pointer handlers, caret moves, menus and the scripted run's probes read
// back, and what paint drew. The application's probes call this record CanvasGeometry, and the
// same names serve the spelling cache (SpellCache, SpellKey) and the view's events elsewhere.
// Rebuilt by every prepaint, completed by paint, read between frames. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penloft/canvas/blocks.h"
#include "penloft/canvas/column.h"
#include "penloft/canvas/prepared_column.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/shared_text.h"
#include "ui/core/geometry.h"
#include "ui/paint/color.h"

namespace penloft::canvas {

struct MarkerRecord {
    shared::SharedText text;
    size_t block = 0;
    ui::Bounds bounds;
};

// What paint drew of one column.
struct PaintedColumn {
    std::vector<size_t> blocks;
    std::vector<ui::Bounds> text_rects;
    std::vector<MarkerRecord> markers;
};

struct TakeRects {
    core::Ulid id;
    std::vector<ui::Bounds> rects;
};

struct ShapeParts {
    std::shared_ptr<const BlockPieces> source;
    std::shared_ptr<const PlacedBlocks> placed;
};

struct SecondColumnGeometry {
    std::vector<TakeRects> take_rects;
    std::vector<ui::Bounds> spelling_rects;
    std::vector<ui::Bounds> margin_bars;
    PaintedColumn painted;
    std::vector<ui::Bounds> wave_rects;
    ShapeParts shape_parts;
    ui::Bounds area;
    ui::Bounds divider;
    ui::Hsla divider_fill;
    float band_width = 0;
    float column_margin = 0;
};

struct PanelGeometry {
    core::Ulid take_id;
    ui::Bounds frame;
    ui::Bounds label_row;
    PaintedColumn painted;
    std::optional<std::string> label;
    ShapeParts shape_parts;
    ui::Point text_origin;
    std::optional<ui::Bounds> current_bar;
    std::optional<ui::Bounds> seam;
    bool current = false;
};

struct StackGeometry {
    std::optional<std::pair<uint64_t, uint64_t>> anchor;
    ui::Bounds area;
    ui::Bounds divider;
    ui::Hsla divider_fill;
    ui::Hsla current_fill;
    ui::Hsla seam_fill;
    ui::Point origin;
    std::vector<PanelGeometry> panels;
};

struct LabelledCaret {
    shared::SharedText name;
    uint64_t offset = 0;
    ui::Bounds rect;
    ui::Hsla colour;
};

struct FindGroup {
    std::vector<ui::Bounds> rects;
    ui::Hsla fill;
};

struct HighlightGroup {
    std::vector<ui::Bounds> rects;
    std::pair<uint64_t, uint64_t> range;
    ui::Hsla fill;
};

struct FrameGeometry {
    // The element's state the frame was built from.
    std::optional<core::Ulid> caret_span;
    bool has_second = false;
    core::Ulid second_id;
    std::optional<core::Ulid> previewed_alternative;
    std::optional<std::pair<core::Ulid, float>> flash;
    Column caret_column;

    std::optional<SecondColumnGeometry> second;
    std::optional<StackGeometry> stack;
    ui::Bounds main_area;
    ui::Bounds visible;
    std::vector<TakeRects> take_rects;
    std::vector<ui::Bounds> spelling_rects;
    std::vector<FindGroup> find_groups;
    std::vector<HighlightGroup> highlight_groups;
    std::vector<ui::Bounds> take_seams;
    std::vector<ui::Bounds> empty_take_marks;
    std::vector<ui::Bounds> margin_bars;
    std::vector<ui::Bounds> selection_rects;
    std::vector<LabelledCaret> labelled_carets;
    PaintedColumn painted;
    std::vector<ui::Bounds> wave_rects;
    uint64_t boxes_painted = 0;
    std::optional<ui::Bounds> caret_drawn;
    std::optional<ui::Hsla> caret_colour_drawn;
    std::optional<ui::Bounds> second_caret_drawn;
    ShapeParts main_shape_parts;
    std::optional<ui::Hsla> margin_bar_fill;
    std::optional<ui::Bounds> caret;
    std::optional<ui::Hsla> caret_fill;
    std::optional<ui::Bounds> second_caret;
    std::optional<ui::Hsla> second_caret_fill;
    bool fresh = false;

    // The main column's laid-out blocks; empty before the first frame.
    std::span<const BlockLayout> main_blocks() const;
};

using CanvasGeometry = FrameGeometry;

}  // namespace penloft::canvas
