// Which fonts of an RTF text's font table draw pictures rather than letters (Symbol,
// Wingdings), read in a pass of their own that ends with the table. Pure function; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "penloft/core/import/symbol_fonts.h"

namespace penloft::core::rtf {

// By font number ("\fN"); fonts of other names are left out, a later entry of a number wins.
using SymbolFonts = std::map<int64_t, import::SymbolFont>;

SymbolFonts read_symbol_fonts(std::string_view bytes);

}  // namespace penloft::core::rtf
