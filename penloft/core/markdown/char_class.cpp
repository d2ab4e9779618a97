/*
 * Classifies single characters, by fixed ranges for ASCII punctuation and by ICU's general
 * categories beyond that, and tests whole lines for a thematic break.
 */
#include "penloft/core/markdown/char_class.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace penloft::core::markdown {

namespace {

bool is_ascii_punctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2f) || (c >= 0x3a && c <= 0x40) || (c >= 0x5b && c <= 0x60) ||
           (c >= 0x7b && c <= 0x7e);
}

}  // namespace

bool is_whitespace(char32_t c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' ||
           u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

CharClass char_class(std::optional<char32_t> c, Reading reading) {
    if (!c || is_whitespace(*c)) return CharClass::Whitespace;
    // Settled before the reading matters: "$" and "+" are symbols in Unicode, yet punctuation
    // under both readings, while "€" is so only under CommonMark.
    if (is_ascii_punctuation(*c)) return CharClass::Punctuation;
    const uint32_t punctuation =
        reading == Reading::CommonMark ? U_GC_P_MASK | U_GC_S_MASK : U_GC_P_MASK;
    if (U_GET_GC_MASK(static_cast<UChar32>(*c)) & punctuation) return CharClass::Punctuation;
    return CharClass::Other;
}

bool is_thematic_break(std::u32string_view line) {
    char32_t first = 0;
    size_t count = 0;
    for (const char32_t c : line) {
        if (c == ' ' || c == '\t') continue;
        if (c != '*' && c != '-' && c != '_') return false;
        // The first character sets the one allowed: "* * *" passes, "**-" fails at its third, and
        // "--" falls short of the count.
        if (count > 0 && c != first) return false;
        first = c;
        ++count;
    }
    return count >= 3;
}

}  // namespace penloft::core::markdown
