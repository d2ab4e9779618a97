/*
 * Converts between UTF-8 and code points, and trims or lowers UTF-8 text in place of its meaning
 * as bytes. There are two decoders: to_chars does only the bit work and relies on valid input,
 * while utf8_lossy has utf8_sequence check each sequence first. Encoding goes through append_utf8,
 * one character at a time.
 */
#include "penloft/core/plain_text/chars.h"

#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace penloft::core {

namespace {

// The length of the well-formed prefix of a UTF-8 sequence starting at `bytes` (the whole
// sequence when it is complete), and whether it is complete.
std::pair<size_t, bool> utf8_sequence(vorn::ByteSpan bytes) {
    // Needs at least one byte. The length returned is at least 1 even for a bad lead, so a caller
    // that advances by it moves on.
    const uint8_t lead = bytes[0];
    size_t need = 0;
    // Bounds for the next byte, narrowed only for the second one: after E0 and F0 they shut out
    // overlong forms, after ED surrogates, and after F4 values above U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    if (lead < 0x80) return {1, true};
    if (lead >= 0xC2 && lead <= 0xDF)
        need = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    size_t taken = 1;
    for (; taken <= need && taken < bytes.size(); ++taken) {
        const uint8_t b = bytes[taken];
        if (b < low || b > high) break;
        low = 0x80;
        high = 0xBF;
    }
    // E2 82 41 gives {2, false}: the two bytes share one replacement and 41 is read anew.
    return {taken, taken == need + 1};
}

}  // namespace

std::u32string to_chars(std::string_view utf8) {
    std::u32string chars;
    chars.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask drops the length bits of the lead. E2 82 AC has length 3 and mask 0x0F, so c
        // goes 0x2, 0x82, 0x20AC.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        chars.push_back(c);
        i += length;
    }
    return chars;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Six bits go to each trailing byte and the rest to the lead: U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string to_utf8(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (const char32_t c : chars)
        append_utf8(out, c);
    return out;
}

std::string utf8_lossy(vorn::ByteSpan bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto [length, complete] = utf8_sequence(bytes.subspan(i));
        if (complete)
            text.append(vorn::as_text(bytes.subspan(i, length)));
        else
            text.append("\xEF\xBF\xBD");
        i += length;
    }
    return text;
}

std::string_view trim_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        // Moves on only after the test, so the first character that is not white space stays in
        // the text.
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        // Stops at start, so the two ends cannot cross. Text of white space alone has start at
        // length already and gives an empty view.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    // The view points into the caller's text and is valid only as long as that is.
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    // Going byte by byte leaves other characters whole, as the bytes of a multi-byte UTF-8
    // character are all 0x80 or above.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace penloft::core
