/*
 * Lays partial settings over a full text style and turns the result into what shaping takes. A
 * style is built up by successive refine calls, a later one winning field by field; run then packs
 * it, with the font that font builds, for a stretch of bytes. The pixel methods resolve lengths
 * against the rem size.
 */
#include "ui/element/text_style.h"

#include <variant>

namespace ui {

void TextStyle::refine(const TextStyleRefinement& refinement) {
    if (refinement.color) color = *refinement.color;
    if (refinement.font_family) font_family = *refinement.font_family;
    // A new list is made rather than the old one changed, because copies of this style share the
    // old one.
    if (refinement.font_fallbacks) {
        font_fallbacks =
            std::make_shared<const std::vector<std::string>>(*refinement.font_fallbacks);
    }
    if (refinement.font_weight) font_weight = *refinement.font_weight;
    if (refinement.font_style) font_style = *refinement.font_style;
    if (refinement.font_size) font_size = *refinement.font_size;
    if (refinement.line_height) line_height = *refinement.line_height;
    if (refinement.background) background = *refinement.background;
    if (refinement.underline) underline = *refinement.underline;
    if (refinement.strikethrough) strikethrough = *refinement.strikethrough;
    if (refinement.white_space) white_space = *refinement.white_space;
    if (refinement.text_align) text_align = *refinement.text_align;
}

bool is_empty(const TextStyleRefinement& r) {
    return !r.color && !r.font_family && !r.font_fallbacks && !r.font_weight && !r.font_style &&
           !r.font_size && !r.line_height && !r.background && !r.underline && !r.strikethrough &&
           !r.white_space && !r.text_align;
}

Font TextStyle::font() const {
    // The qualifier is needed: plain font would find this method here, not the free function.
    Font result = ui::font(font_family);
    result.fallbacks = font_fallbacks;
    result.weight = font_weight;
    result.style = font_style;
    return result;
}

float TextStyle::font_size_pixels(float rem_size) const {
    return to_pixels(font_size, rem_size);
}

float TextStyle::line_height_pixels(float rem_size) const {
    const float size = font_size_pixels(rem_size);
    // A fraction counts against the text size, not the rem: 1.3 at 20 pixels gives 26.
    if (const auto* fraction = std::get_if<Fraction>(&line_height)) return fraction->value * size;
    if (const auto* rem = std::get_if<Rems>(&line_height)) return rem->value * rem_size;
    return std::get<Pixels>(line_height).value;
}

TextRun TextStyle::run(size_t len) const {
    return TextRun{.len = len,
                   .font = font(),
                   .color = color,
                   .background = background,
                   .underline = underline,
                   .strikethrough = strikethrough};
}

}  // namespace ui
