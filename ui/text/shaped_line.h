// A text shaped on one line with its colours and marks: what `TextSystem::shape_line` gives. Cheap
// to copy (the layout is shared) and immutable; safe to read from any thread. Offsets are UTF-8
// bytes into the shaped text.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/paint/scene_builder.h"
#include "ui/text/decoration_run.h"
#include "ui/text/line_layout.h"

namespace ui {

class ShapedLine {
public:
    ShapedLine(std::shared_ptr<const LineLayout> layout, std::vector<DecorationRun> decorations);

    const LineLayout& layout() const { return *layout_; }
    size_t len() const { return layout_->len; }
    float width() const { return layout_->width; }

    float x_for_index(size_t index) const { return layout_->x_for_index(index); }
    std::optional<size_t> index_for_x(float x) const { return layout_->index_for_x(x); }
    size_t closest_index_for_x(float x) const { return layout_->closest_index_for_x(x); }

    // Paints the line in a box of `line_height` whose top-left corner is `origin`.
    void paint(Point origin, float line_height, SceneBuilder& scene) const;

private:
    std::shared_ptr<const LineLayout> layout_;
    std::vector<DecorationRun> decorations_;
};

}  // namespace ui
