// The text style in force at an element: the window's default refined by the text settings of
// each ancestor, outermost first. Plain value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/layout/style.h"
#include "ui/text/font.h"
#include "ui/text/text_run.h"

namespace ui {

struct TextStyle {
    Hsla color = black();
    std::string font_family = "sans-serif";
    std::shared_ptr<const std::vector<std::string>> font_fallbacks;
    float font_weight = 400;
    FontStyle font_style = FontStyle::Normal;
    AbsoluteLength font_size = Rems{1};
    DefiniteLength line_height = Fraction{1.3f};
    std::optional<Hsla> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    WhiteSpace white_space = WhiteSpace::Normal;
    TextAlign text_align = TextAlign::Left;

    // Takes every field that `refinement` sets.
    void refine(const TextStyleRefinement& refinement);

    Font font() const;
    float font_size_pixels(float rem_size) const;
    float line_height_pixels(float rem_size) const;
    // A run of `len` bytes in this style.
    TextRun run(size_t len) const;
};

// True when `refinement` sets nothing.
bool is_empty(const TextStyleRefinement& refinement);

}  // namespace ui
