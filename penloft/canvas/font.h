// The document font at a weight, as the text system takes it. Any thread.
#pragma once

#include "penloft/canvas/palette.h"
#include "ui/text/font.h"

namespace penloft::canvas {

// The style's family and fallbacks, upright, no features; 700 for headings and strong text.
ui::Font font_with_weight(const ElementStyle& style, float weight);

}  // namespace penloft::canvas
