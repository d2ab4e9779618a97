/*
 * Decodes one character from the length its lead byte announces, then checks the continuation
 * bytes and the value; a failure gives U+FFFD and takes a single byte, so a caller resumes at the
 * very next one.
 */
#include "ui/text/utf8.h"

namespace ui {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

Utf8Char decode_utf8_char(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    size_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    // C0 and C1 could only begin overlong forms, and F5 upward values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07, smallest = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    if (at + length > text.size()) return {kReplacement, 1};
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(byte)) return {kReplacement, 1};
        // Six bits join per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode's end are not characters.
    if (code_point < smallest || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return {kReplacement, 1};
    }
    return {code_point, length};
}

}  // namespace ui
