// Palette: the document view's colours and alpha levels for one appearance; ElementStyle joins it
// to the composer face. Plain values, built wherever needed; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/paint/color.h"

namespace penloft::canvas {

struct Palette {
    std::optional<ui::Hsla> shadow;
    ui::Hsla surface;
    ui::Hsla border;
    ui::Hsla background;
    ui::Hsla ink;
    ui::Hsla accent;
    ui::Hsla misspelling;
    ui::Hsla find_match;
    ui::Hsla current_find_match;
    float text_alpha = 0;
    float label_alpha = 0;
    float faded_alpha = 0;
    float margin_bar_alpha = 0;
    float dim_alpha = 0;
    float seam_alpha = 0;
    float selection_alpha = 0;
    float comment_alpha = 0;
    float comment_overlap_alpha = 0;
    float comment_active_alpha = 0;
    float second_column_alpha = 0;
    float peer_lightness = 0;
    bool dark = false;

    static Palette make(bool dark);
    static Palette light() { return make(false); }

    bool operator==(const Palette&) const = default;
};

// `colour` with its alpha multiplied by `level` clamped to 0..1.
ui::Hsla tint(ui::Hsla colour, float level);

struct ElementStyle {
    Palette palette = Palette::light();
    std::shared_ptr<const std::string> font_family =
        std::make_shared<const std::string>("DejaVu Sans Mono");
    std::vector<std::string> font_fallbacks{"Menlo", "Liberation Mono"};
    float advance_ratio = 0.6f;
    float font_size = 18;
    float line_height = 28;

    // The main column's measure: 65 average characters.
    float measure() const { return 65 * advance_ratio * font_size; }

    // Field by field; families compare as text.
    friend bool operator==(const ElementStyle& a, const ElementStyle& b);
};

}  // namespace penloft::canvas
