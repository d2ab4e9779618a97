/*
 * Chooses a list item's marker text and paints it so that it ends at a given right edge, which
 * takes shaping the text first to learn its width.
 */
#include "penloft/canvas/list_marker.h"

#include <array>
#include <string>

#include "penloft/canvas/diagnostics.h"
#include "ui/text/text_system.h"
#include "ui/window/window.h"

namespace penloft::canvas {

shared::SharedText list_marker_text(ListItem item) {
    if (item.ordered) return shared::SharedText(std::to_string(item.number) + ".");
    static const std::array<shared::SharedText, 3> bullets = {
        shared::SharedText("\u2022"), shared::SharedText("\u25E6"), shared::SharedText("\u25AA")};
    // Depth counts from one: 1, 2 and 3 take the three bullets in turn and 4 starts over. Depth 0
    // wraps to 255, and 255 % 3 is 0, so it takes the first.
    const uint8_t from_one = static_cast<uint8_t>(item.depth - 1);
    return bullets[from_one % 3];
}

ui::Bounds paint_marker(ui::Hsla colour, const shared::SharedText& text, const MarkerStyle& style,
                        ui::Window& window, float right, float top) {
    ui::TextRun run;
    run.len = text.view().size();
    run.font = style.font;
    run.color = colour;
    auto line = window.text_system().shape_line(text.view(), style.font_size, {&run, 1});
    const float width = line ? line->width() : 0;
    // When shaping fails the width is 0, so the bounds shrink to an empty strip at `right`.
    const ui::Bounds bounds{{right - width, top}, {width, style.line_height}};
    if (!line) {
        report_failure("paint", ui::message(line.error()));
        return bounds;
    }
    line->paint(bounds.origin, style.line_height, window.scene_builder());
    return bounds;
}

}  // namespace penloft::canvas
