// The character a Word symbol (`w:sym`) stands for: its code in the named font, as Unicode where
// the font's glyphs have a Unicode meaning. Pure function; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace penloft::core::docx {

// `code` is the symbol's hexadecimal "char" value. The codes of Symbol and Wingdings (also in
// their private-use form F020 to F0FF) map as `import::symbol_font_char` maps them; another
// font's code outside the private-use area F000 to F0FF is the character of that value. None
// for the rest (pictures of other fonts), a malformed code and a control character.
std::optional<char32_t> symbol_char(std::string_view font, std::string_view code);

}  // namespace penloft::core::docx
