// Paints part of a shaped line into a scene: backgrounds, then glyphs, then underlines and
// strikethroughs, so that marks lie over the letters. Shared by single and wrapped lines.
#pragma once

#include <cstddef>
#include <span>

#include "ui/core/geometry.h"
#include "ui/paint/scene_builder.h"
#include "ui/text/decoration_run.h"
#include "ui/text/line_layout.h"

namespace ui {

// Paints the characters from `start` to `end` so that the caret stop at `start` lands at
// `origin.x`, in a line box of `line_height` whose top is `origin.y`; the baseline is centred
// in the box.
void paint_line_part(const LineLayout& layout, std::span<const DecorationRun> decorations,
                     size_t start, size_t end, Point origin, float line_height,
                     SceneBuilder& scene);

}  // namespace ui
