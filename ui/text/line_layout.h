// One line of text as the platform shaped it: glyphs placed along a baseline, and the x of every
// caret stop. Immutable once made; shared between threads freely. Offsets are UTF-8 bytes into the
// shaped text; x is in logical pixels from the line's left edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/text/font_id.h"

namespace ui {

struct ShapedGlyph {
    uint32_t id = 0;
    // The glyph's origin relative to the line's left end of its baseline.
    Point position;
    // The byte offset of the character the glyph draws (of its first one, for a ligature).
    size_t index = 0;
};

// Glyphs of one font and one direction, in visual order, so that their offsets ascend or descend.
struct ShapedRun {
    FontId font;
    std::vector<ShapedGlyph> glyphs;
};

// Where the caret stands before the character cluster at `index` (a grapheme, or a letter with
// its marks), and the span of x the cluster is painted in, which in right-to-left text lies left
// of the caret. The last stop is the text's end and has an empty span.
struct CaretStop {
    size_t index = 0;
    float x = 0;
    float left = 0;
    float right = 0;
};

struct LineLayout;

// A line shaped apart as a piece of a longer one, where its offsets move by `offset` and its x by
// `x`; `first_stop` counts the longer line's caret stops before its own.
struct LinePiece {
    std::shared_ptr<const LineLayout> line;
    size_t offset = 0;
    float x = 0;
    size_t first_stop = 0;
};

struct LineLayout {
    float font_size = 0;
    float width = 0;
    // The tallest fonts' reach above and below the baseline.
    float ascent = 0;
    float descent = 0;
    // Length of the text in bytes.
    size_t len = 0;
    std::vector<ShapedRun> runs;
    // Ascending by index; the first is at 0 and the last at `len`.
    std::vector<CaretStop> stops;
    // A line joined from pieces shaped apart holds them, in order and left to right, and no runs
    // or stops of its own: so that joining them costs the pieces, not their glyphs, and pieces
    // an edit did not touch are shared with the line before it.
    std::vector<LinePiece> pieces;

    // The caret stops, the pieces' included, counted and read by their place in the line.
    size_t stop_count() const;
    CaretStop stop(size_t i) const;
    // How many stops stand before `index`: where the first at or after it is.
    size_t stops_before(size_t index) const;

    // The x of the caret stop at `index`; an offset inside a cluster counts as the cluster's
    // start, one past the end as the end.
    float x_for_index(size_t index) const;
    // The cluster whose painted extent holds `x` (the narrowest, should two overlap); none left
    // of the line, at or past its right end, or on an empty cluster.
    std::optional<size_t> index_for_x(float x) const;
    // The stop nearest to `x`; of two equally near, the earlier.
    size_t closest_index_for_x(float x) const;
    // As above among the stops from `first` to `last` (inclusive), which must hold one.
    size_t closest_index_for_x(float x, size_t first, size_t last) const;
};

}  // namespace ui
