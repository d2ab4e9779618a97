// The fonts whose glyphs are pictures at the codes 0x20 to 0xFF rather than the letters of a code
// page (Symbol, Wingdings): the Unicode character each code stands for. Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penloft::core::import {

enum class SymbolFont { Symbol, Wingdings };

// The symbol font a font name (any case, white space around) names; none for any other font.
std::optional<SymbolFont> symbol_font(std::string_view name);

// The character `code` stands for in the font, the code also in its private-use form F020 to
// F0FF; none where the font has no glyph there or the glyph no Unicode equivalent.
std::optional<char32_t> symbol_font_char(SymbolFont font, char32_t code);

// UTF-8 text set in the font with each private-use code F020 to F0FF as the character it stands
// for, or left out where it stands for none; the other characters as they are.
std::string symbol_font_text(SymbolFont font, std::string_view utf8);

}  // namespace penloft::core::import
