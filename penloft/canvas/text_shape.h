// TextShape: one block's text shaped at one size and wrapped at one width, and the questions the
// layout asks of it. Shapes are immutable once made and shared; any thread may read them.
// Offsets are UTF-8 bytes into the block's text; positions are px from the text's top left.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <vector>

#include "penloft/canvas/shared_list.h"
#include "ui/core/geometry.h"
#include "ui/text/wrapped_line.h"

namespace penloft::canvas {

class TextShape {
public:
    virtual ~TextShape() = default;
    virtual size_t len() const = 0;
    // Where visual lines after the first begin, ascending.
    virtual std::vector<size_t> wrap_offsets() const = 0;
    // The wrap width, or the natural width when shaped without one; never below 0.
    virtual float width() const = 0;
    // Along the unwrapped line from the text's start; the full width past the last glyph.
    virtual float x_for_index(size_t index) const = 0;
    // The character under `point`; a point outside the visual lines fails with the nearest
    // line end (or 0 below the last line).
    virtual std::expected<size_t, size_t> index_at(ui::Point point, float line_height) const = 0;
    // The nearest character boundary on the visual line at the point's height.
    virtual std::expected<size_t, size_t> closest_index_at(ui::Point point,
                                                           float line_height) const = 0;
};

// A shape the text system made: glyphs with their positions, the font's ascent and descent.
class WrappedText final : public TextShape {
public:
    explicit WrappedText(ui::WrappedLine line) : line_(std::move(line)) {}

    const ui::WrappedLine& line() const { return line_; }
    float ascent() const { return line_.layout().ascent; }
    float descent() const { return line_.layout().descent; }
    // The unwrapped width of the glyphs.
    float natural_width() const { return line_.layout().width; }

    size_t len() const override { return line_.len(); }
    std::vector<size_t> wrap_offsets() const override { return line_.wrap_offsets(); }
    float width() const override;
    float x_for_index(size_t index) const override;
    std::expected<size_t, size_t> index_at(ui::Point point, float line_height) const override;
    std::expected<size_t, size_t> closest_index_at(ui::Point point,
                                                   float line_height) const override;

private:
    std::expected<size_t, size_t> find(ui::Point point, float line_height, bool closest) const;

    ui::WrappedLine line_;
};

struct VisualLine {
    size_t start = 0;
    size_t end = 0;
    bool operator==(const VisualLine&) const = default;
};

// The visual lines of a text of `len` bytes that wraps at `wrap_offsets`.
std::vector<VisualLine> visual_lines(size_t len, const std::vector<size_t>& wrap_offsets);

struct BlockShape {
    SharedList<VisualLine> lines;
    std::shared_ptr<const TextShape> shape;
    float line_height = 0;
    // The block's indent within its column.
    float left = 0;
    // Made before the text was shaped, from an average advance.
    bool estimated = false;

    static BlockShape from_shape(std::shared_ptr<const TextShape> shape, float line_height);
    // Line height × visual lines, at least one line.
    float own_height() const;
};
// Held per block by a shaped column and again by its placed blocks.
static_assert(sizeof(BlockShape) == 40);

}  // namespace penloft::canvas
