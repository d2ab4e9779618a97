/*
 * Builds an upright text-system font from an element style's family and fallbacks.
 */
#include "penloft/canvas/font.h"

namespace penloft::canvas {

ui::Font font_with_weight(const ElementStyle& style, float weight) {
    ui::Font font;
    // The family pointer may be null; the font then gets an empty name.
    font.family = style.font_family ? *style.font_family : std::string();
    font.fallbacks = std::make_shared<const std::vector<std::string>>(style.font_fallbacks);
    font.weight = weight;
    font.style = ui::FontStyle::Normal;
    return font;
}

}  // namespace penloft::canvas
