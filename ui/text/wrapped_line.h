// One paragraph shaped and broken into visual lines at a width: what `TextSystem::shape_text`
// gives per paragraph. Cheap to copy (the layout is shared) and immutable; safe to read from any
// thread. Offsets are UTF-8 bytes into the paragraph; positions are relative to the top-left
// corner of its first visual line, and line `k` spans the heights [k, k + 1) × line height.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/layout/style.h"
#include "ui/paint/scene_builder.h"
#include "ui/text/decoration_run.h"
#include "ui/text/line_layout.h"

namespace ui {

// A paragraph shaped and broken into lines, as the text system caches it.
struct WrappedLayout {
    LineLayout line;
    // Where visual lines after the first begin, ascending.
    std::vector<size_t> wrap_offsets;
    // Per visual line, where its text ends without the spaces it ends with: those hang past the
    // line's edge when it is aligned.
    std::vector<size_t> visible_ends;
};

class WrappedLine {
public:
    WrappedLine(std::shared_ptr<const WrappedLayout> layout, std::optional<float> wrap_width,
                std::vector<DecorationRun> decorations);

    // The unwrapped line; its x are measured from the paragraph's start.
    const LineLayout& layout() const { return layout_->line; }
    size_t len() const { return layout_->line.len; }
    // Where visual lines after the first begin, ascending; empty when the text fits on one.
    const std::vector<size_t>& wrap_offsets() const { return layout_->wrap_offsets; }
    size_t line_count() const { return layout_->wrap_offsets.size() + 1; }
    // The width it was wrapped at, or the unwrapped width when it was not wrapped.
    float width() const;
    // The widest visual line, without the spaces lines end with, by the number of lines.
    Size size(float line_height) const;

    // Where the caret before `index` stands; an offset where a line wraps is at the start of the
    // next line. Offsets past the end clamp to the end.
    Point position_for_index(size_t index, float line_height) const;
    // The character under `position`; none outside the visual lines.
    std::optional<size_t> index_for_position(Point position, float line_height) const;
    // The caret stop nearest to `position` on the visual line at its height (the first or last
    // line when above or below them); of two equally near, the earlier.
    size_t closest_index_for_position(Point position, float line_height) const;

    // Paints each visual line in a box of `line_height`, the first one's top-left corner at
    // `origin`, aligned within `align_width`. Lines far outside the content mask in force are
    // skipped, so that a long paragraph costs the part of it in sight.
    void paint(Point origin, float line_height, TextAlign align, float align_width,
               SceneBuilder& scene) const;
    void paint(Point origin, float line_height, SceneBuilder& scene) const {
        paint(origin, line_height, TextAlign::Left, width(), scene);
    }

private:
    size_t line_start(size_t line) const;
    size_t line_end(size_t line) const;
    float line_width(size_t line) const;
    float visible_width(size_t line) const;
    // The visual line whose span holds `index`.
    size_t line_of(size_t index) const;
    // The half-open range of visual lines whose boxes come within a line of the heights
    // [top, bottom], measured from the first line's top; all of them without a line height.
    std::pair<size_t, size_t> lines_meeting(float top, float bottom, float line_height) const;

    std::shared_ptr<const WrappedLayout> layout_;
    std::optional<float> wrap_width_;
    std::vector<DecorationRun> decorations_;
};

}  // namespace ui
