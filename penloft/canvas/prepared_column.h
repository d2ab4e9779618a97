// PreparedColumn: a column's blocks made ready for shaping: each block's text with line breaks
// flattened, its marks as segments, its font, indent, list marker and take pieces. Built whole
// from a DocumentText, taking over the runs of blocks an edit left alone from the previous build
// and sharing other unchanged blocks' parts with it; shared and never changed afterwards. Main
// thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "penloft/canvas/block_fonts.h"
#include "penloft/canvas/chunked_list.h"
#include "penloft/canvas/marks.h"
#include "penloft/canvas/palette.h"
#include "penloft/canvas/shape_key.h"
#include "penloft/canvas/shared_list.h"
#include "penloft/canvas/text_shape.h"
#include "penloft/shared/alternatives/segments.h"
#include "penloft/shared/shared_text.h"
#include "penloft/shared/text/document_text.h"
#include "ui/text/font.h"
#include "ui/text/text_error.h"
#include "ui/text/text_run.h"

namespace ui {
class TextSystem;
}

namespace penloft::canvas {

using Piece = shared::alternatives::Segment;
using PieceKind = shared::alternatives::SegmentKind;
using BlockPieces = ChunkedList<SharedList<Piece>>;

// Exact shapes by key, shared by every column and kept across frames.
struct ShapeCache {
    std::unordered_map<ShapeKey, std::shared_ptr<const WrappedText>, ShapeKeyHash> entries;
    uint64_t shapings = 0;
};

// Per new block, the index of the unchanged old block it took over.
using ReuseMap = std::vector<std::optional<size_t>>;

struct PreparedColumn {
    ChunkedList<shared::SharedText> texts;
    ChunkedList<SharedList<marks::Segment>> segments;
    BlockFonts fonts;
    ChunkedList<float> indents;
    // Empty for a block without a list marker, as no marker's text is: a column holds one per
    // block, most of them none.
    ChunkedList<shared::SharedText> markers;
    std::shared_ptr<const shared::DocumentText> shown;
    std::shared_ptr<const BlockPieces> pieces;

    size_t size() const { return texts.size(); }

    struct Built;
    // `previous` is the same column's last build under the same style and previewed take, when
    // its blocks may be reused.
    static Built build(const PreparedColumn* previous,
                       std::shared_ptr<const shared::DocumentText> shown,
                       std::optional<core::Ulid> previewed, const ElementStyle& style);

    // The runs that colour and mark block `index`'s text.
    std::vector<ui::TextRun> text_runs(size_t index, const ElementStyle& style) const;
    ShapeKey shape_key(size_t index, const ElementStyle& style, float column_width) const;
    // The cached shape under `key`, else block `index` shaped and cached; the text system's
    // refusal is answered, not hidden.
    std::expected<std::shared_ptr<const WrappedText>, ui::TextError> exact_shape(
        size_t index, const ShapeKey& key, float column_width, const ElementStyle& style,
        ShapeCache& cache, ui::TextSystem& text_system) const;
};

struct PreparedColumn::Built {
    std::shared_ptr<const PreparedColumn> column;
    ReuseMap reuse;
    // Blocks prepared afresh.
    uint64_t prepared = 0;
};

// The indent of three average characters per list depth.
float indent_step(const ElementStyle& style);
// (size, line height) of a heading of `level`; levels past 3 take the body's.
std::pair<float, float> heading_metrics(uint8_t level, const ElementStyle& style);
// max(column width − indent, column width / 4); the quarter when the difference is no number.
float block_wrap_width(float column_width, float indent);

// Indices i with ids[i] among `wanted`, ascending.
std::vector<size_t> blocks_with_ids(std::span<const core::Ulid> ids,
                                    std::span<const core::Ulid> wanted);
// start .. end − 1 and both lists, sorted, each once.
std::vector<size_t> merge_indices(size_t start, size_t end, std::span<const size_t> first,
                                  std::span<const size_t> second);

}  // namespace penloft::canvas
