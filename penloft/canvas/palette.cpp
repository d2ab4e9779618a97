/*
 * Supplies the fixed dark and light colour sets, scales a colour's alpha, and decides when two
 * element styles count as equal.
 */
#include "penloft/canvas/palette.h"

#include <algorithm>

namespace penloft::canvas {

Palette Palette::make(bool dark) {
    if (dark) {
        // Designated initialisers must keep the order in which Palette declares its fields, and a
        // level left out would silently be 0. Dark has no shadow.
        return Palette{
            .shadow = std::nullopt,
            .surface = {0, 0, 0.20392157f, 1},
            .border = {0.125f, 0.23529412f, 0.93333334f, 0.1f},
            .background = {0, 0, 0.14901961f, 1},
            .ink = {0.125f, 0.23529412f, 0.93333334f, 1},
            .accent = {0.73015875f, 0.8400001f, 0.754902f, 1},
            .misspelling = {0.031055897f, 0.8518519f, 0.62941176f, 1},
            .find_match = {0.12820514f, 0.14942527f, 0.17058824f, 1},
            .current_find_match = {0.122549005f, 0.3207547f, 0.20784315f, 1},
            .text_alpha = 0.7f,
            .label_alpha = 0.5f,
            .faded_alpha = 0.45f,
            .margin_bar_alpha = 0.25f,
            .dim_alpha = 0.2f,
            .seam_alpha = 0.11f,
            .selection_alpha = 0.11f,
            .comment_alpha = 0.05f,
            .comment_overlap_alpha = 0.08f,
            .comment_active_alpha = 0.1f,
            .second_column_alpha = 0.08f,
            .peer_lightness = 0.65f,
            .dark = true,
        };
    }
    // Also the default palette of an ElementStyle. Its alpha levels are higher than the dark ones
    // except `second_column_alpha`, which is the same in both.
    return Palette{
        .shadow = ui::Hsla{0, 0, 0.10980392f, 0.08f},
        .surface = {0, 0, 1, 1},
        .border = {0, 0, 0.10980392f, 0.1f},
        .background = {0, 0, 1, 1},
        .ink = {0, 0, 0.10980392f, 1},
        .accent = {0.7359736f, 0.41224492f, 0.48039216f, 1},
        .misspelling = {0.024590164f, 0.74693877f, 0.48039216f, 1},
        .find_match = {0.14074074f, 0.8181816f, 0.89215684f, 1},
        .current_find_match = {0.14714715f, 0.716129f, 0.6960784f, 1},
        .text_alpha = 0.75f,
        .label_alpha = 0.6f,
        .faded_alpha = 0.55f,
        .margin_bar_alpha = 0.35f,
        .dim_alpha = 0.3f,
        .seam_alpha = 0.15f,
        .selection_alpha = 0.15f,
        .comment_alpha = 0.06f,
        .comment_overlap_alpha = 0.11f,
        .comment_active_alpha = 0.13f,
        .second_column_alpha = 0.08f,
        .peer_lightness = 0.52f,
        .dark = false,
    };
}

ui::Hsla tint(ui::Hsla colour, float level) {
    // Scales the alpha instead of replacing it, so a translucent colour stays translucent: the
    // light border's 0.1 at level 0.3 becomes 0.03. A level above 1 acts as 1 and cannot make the
    // colour more opaque.
    colour.a *= std::clamp(level, 0.0f, 1.0f);
    return colour;
}

bool operator==(const ElementStyle& a, const ElementStyle& b) {
    // Comparing the shared pointers would compare addresses, and styles built separately with the
    // same family would differ. A null family equals an empty one.
    const auto family = [](const ElementStyle& s) {
        return s.font_family ? std::string_view(*s.font_family) : std::string_view();
    };
    // Floats are compared exactly. A field added to ElementStyle must be added here by hand, while
    // Palette's defaulted comparison picks up its own.
    return a.palette == b.palette && family(a) == family(b) &&
           a.font_fallbacks == b.font_fallbacks && a.advance_ratio == b.advance_ratio &&
           a.font_size == b.font_size && a.line_height == b.line_height;
}

}  // namespace penloft::canvas
