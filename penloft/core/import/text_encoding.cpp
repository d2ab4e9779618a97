/*
 * Turns a file's bytes into UTF-8 by the first test that fits: byte-order marks, then valid UTF-8,
 * then a byte table as the last resort. The UTF-16 branch keeps at most one high surrogate waiting
 * for its partner, and bad pairs become replacement characters, so no input is refused.
 */
#include "penloft/core/import/text_encoding.h"

#include <optional>

#include "penloft/core/plain_text/chars.h"
#include "penloft/core/rtf/code_page.h"

namespace penloft::core::import {

namespace {

constexpr char32_t replacement = 0xFFFD;

std::string from_utf16(vorn::ByteSpan bytes, bool big_endian) {
    std::string text;
    std::optional<char32_t> high;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = big_endian ? char32_t{bytes[i]} << 8 | bytes[i + 1]
                                         : char32_t{bytes[i + 1]} << 8 | bytes[i];
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xDC00 && unit < 0xE000 && high) {
            append_utf8(text, 0x10000 + ((*high - 0xD800) << 10) + (unit - 0xDC00));
            high.reset();
            continue;
        }
        // A high surrogate still held here got no low one after it, so it is replaced before the
        // current unit is judged.
        if (high) append_utf8(text, replacement);
        high.reset();
        if (unit >= 0xD800 && unit < 0xDC00)
            high = unit;
        else
            append_utf8(text, unit >= 0xDC00 && unit < 0xE000 ? replacement : unit);
    }
    // A lone high surrogate or an odd byte at the end.
    if (high || bytes.size() % 2 != 0) append_utf8(text, replacement);
    return text;
}

}  // namespace

std::string decoded_text(vorn::ByteSpan content, std::vector<std::string>* notices) {
    if (content.size() >= 2 && content[0] == 0xFF && content[1] == 0xFE)
        return from_utf16(content.subspan(2), false);
    if (content.size() >= 2 && content[0] == 0xFE && content[1] == 0xFF)
        return from_utf16(content.subspan(2), true);
    if (vorn::is_utf8(content)) return std::string(vorn::as_text(content));
    if (notices) notices->emplace_back(windows_1252_notice);
    std::string text;
    for (const uint8_t byte : content)
        append_utf8(text, rtf::windows_1252(byte));
    return text;
}

}  // namespace penloft::core::import
