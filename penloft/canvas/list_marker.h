// List markers: the text of an item's marker and its painting right-aligned before the item's
// text. Main thread for painting.
#pragma once

#include <cstdint>

#include "penloft/shared/shared_text.h"
#include "ui/core/geometry.h"
#include "ui/paint/color.h"
#include "ui/text/font.h"

namespace ui {
class Window;
}

namespace penloft::canvas {

struct ListItem {
    uint32_t number = 0;
    uint8_t depth = 0;
    bool ordered = false;
};

struct MarkerStyle {
    ui::Font font;
    float font_size = 0;
    float line_height = 0;
};

// "•", "◦", "▪" by depth for bullets (without allocating); "12." for numbers.
shared::SharedText list_marker_text(ListItem item);

// Paints `text` with its right edge at `right` and its top at `top`; answers the bounds it
// covers. A text the text system refuses is reported on standard error and the bounds are
// answered all the same.
ui::Bounds paint_marker(ui::Hsla colour, const shared::SharedText& text, const MarkerStyle& style,
                        ui::Window& window, float right, float top);

}  // namespace penloft::canvas
