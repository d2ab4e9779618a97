/*
 * Decodes one character forwards or backwards, checking lead byte, length and continuation bytes.
 * A malformed sequence consumes a single byte, so a walk moves on and resumes at the very next
 * byte. The backward step and the count both rest on the forward decoder, which keeps their view
 * of damaged text the same.
 */
#include "penloft/shared/text/utf8.h"

namespace penloft::shared {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

DecodedChar char_at(std::string_view text, size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) return {lead, 1};
    size_t need = 0;
    char32_t c = 0;
    // The bounds of the second byte rule out overlong forms and surrogates.
    unsigned char low = 0x80, high = 0xBF;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacement, 1};
    }
    // A sequence cut off by the end of the text: E2 82 has 2 bytes left and needs 2 after the
    // lead, so each byte reads as a replacement.
    if (text.size() - offset <= need) return {replacement, 1};
    for (size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(text[offset + k]);
        if (b < low || b > high) return {replacement, 1};
        // The narrowed bounds hold for the second byte only.
        low = 0x80;
        high = 0xBF;
        c = (c << 6) | (b & 0x3F);
    }
    return {c, need + 1};
}

// Steps back over at most three continuation bytes to a possible lead, then decodes forwards. If
// that character does not end exactly at `offset`, the last byte stands alone: for C3 A9 80 and
// offset 3, decoding from 0 ends at 2, so the stray 80 is a replacement.
DecodedChar char_before(std::string_view text, size_t offset) {
    size_t lead = offset - 1;
    while (lead > 0 && offset - lead < 4 && is_continuation(static_cast<unsigned char>(text[lead])))
        --lead;
    const DecodedChar decoded = char_at(text, lead);
    if (lead + decoded.length == offset) return decoded;
    return {replacement, 1};
}

uint64_t char_count(std::string_view text) {
    uint64_t chars = 0;
    for (size_t at = 0; at < text.size(); at += char_at(text, at).length)
        ++chars;
    return chars;
}

}  // namespace penloft::shared
