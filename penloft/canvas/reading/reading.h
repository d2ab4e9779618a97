// The reading pane: a document shown read-only in one centred column of limited measure, with
// headings, list markers, marks and the takes' text in the accent colour. `Reading` is built once
// and shared; the pane's state (its style, shape cache, scroll offset and last paint record)
// belongs to the window's element, which lays the pane out in its prepaint and paints it in its
// paint. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "penloft/canvas/blocks.h"
#include "penloft/canvas/marks.h"
#include "penloft/canvas/palette.h"
#include "penloft/canvas/prepared_column.h"
#include "penloft/shared/shared_text.h"
#include "penloft/shared/text/document_text.h"
#include "ui/core/geometry.h"
#include "ui/text/text_run.h"

namespace ui {
class TextSystem;
class Window;
}  // namespace ui

namespace penloft::canvas::reading {

inline constexpr const char* kElementId = "penloft-reading";

struct Reading {
    // Per block, its take pieces (never previewed) and its mark segments.
    std::vector<std::vector<Piece>> pieces;
    std::vector<std::vector<marks::Segment>> segments;
    std::shared_ptr<const shared::DocumentText> shown;

    static std::shared_ptr<const Reading> build(std::shared_ptr<const shared::DocumentText> shown);
};

struct ReadingPaint {
    struct Text {
        shared::SharedText text;
        ui::Point origin;
        float font_size = 0;
    };
    struct Row {
        core::Ulid id;
        // Without scrolling, from the pane's top.
        float y = 0;
        float room = 0;
    };
    struct Marker {
        shared::SharedText text;
        size_t block = 0;
        ui::Bounds bounds;
    };
    std::vector<Text> texts;
    std::vector<Row> rows;
    std::vector<size_t> painted;
    std::vector<ui::Bounds> rects;
    std::vector<Marker> markers;
    // Where the pane was painted in the window, and how tall its laid-out text is; false and
    // empty before the first paint of a reading.
    bool drawn = false;
    ui::Bounds bounds;
    float content_height = 0;
};

struct ReadingState {
    ElementStyle style;
    ShapeCache cache;
    std::shared_ptr<const Reading> reading;
    float scroll = 0;
    ReadingPaint last_paint;
};

struct ReadingLayout {
    PlacedBlocks placed;
    std::vector<std::shared_ptr<const WrappedText>> shapes;
    float left = 0;
    float scroll = 0;
    float content_height = 0;
    // The column's wrap width.
    float wrap = 0;
};

// The runs of block `index`; none past the last block.
std::vector<ui::TextRun> block_runs(const Reading& reading, size_t index, const ElementStyle& style);

// Shapes through the pane's cache, which keeps only what this layout used.
ReadingLayout layout(ReadingState& state, ui::Bounds bounds, ui::TextSystem& text_system);

// Paint phase: draws the blocks that meet `bounds` and records them in `state.last_paint`.
void paint(ReadingState& state, const ReadingLayout& layout, ui::Bounds bounds, ui::Window& window);

}  // namespace penloft::canvas::reading
