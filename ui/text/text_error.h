// Why the text system could not shape a text or take a font.
#pragma once

#include <string_view>

namespace ui {

enum class TextError {
    // The runs' lengths do not add up to the text's length.
    runs_do_not_cover_text,
    // Not a positive, finite number of pixels.
    bad_font_size,
    no_fonts,
    unreadable_font_data,
};

std::string_view message(TextError error);

}  // namespace ui
