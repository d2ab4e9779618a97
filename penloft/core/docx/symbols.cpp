/*
 * Parses a symbol's hexadecimal code and resolves it by its font.
 */
#include "penloft/core/docx/symbols.h"

#include <charconv>

#include "penloft/core/import/clean_text.h"
#include "penloft/core/import/symbol_fonts.h"

namespace penloft::core::docx {

std::optional<char32_t> symbol_char(std::string_view font, std::string_view code) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value, 16);
    // The whole string has to be hexadecimal digits; "41x" is refused.
    if (code.empty() || error != std::errc{} || end != code.data() + code.size())
        return std::nullopt;
    // Comes first, because these fonts give meaning to private-use codes that are refused below.
    if (const auto pictures = import::symbol_font(font))
        return import::symbol_font_char(*pictures, value);
    const bool private_use = value >= 0xF000 && value <= 0xF0FF;
    if (private_use || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000) ||
        import::is_dropped_control(value))
        return std::nullopt;
    return static_cast<char32_t>(value);
}

}  // namespace penloft::core::docx
