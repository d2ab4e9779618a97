/*
 * Maps each error to a string literal, so the returned view stays valid for the whole program.
 */
#include "ui/text/text_error.h"

namespace ui {

std::string_view message(TextError error) {
    switch (error) {
        case TextError::runs_do_not_cover_text:
            return "the text runs do not cover the text exactly";
        case TextError::bad_font_size:
            return "the font size is not a positive number of pixels";
        case TextError::no_fonts:
            return "no font is installed";
        case TextError::unreadable_font_data:
            return "the font data is not a font that can be read";
    }
    // Reached only by a value that names no enumerator; without a `default`, compilers can warn of
    // a missing case.
    return "unknown text error";
}

}  // namespace ui
