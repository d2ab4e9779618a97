/*
 * Picks a decoder by the leading bytes, drops the byte order mark and decodes the rest into fresh
 * UTF-8. Both decoders stop at the first NUL and put U+FFFD in place of what they cannot decode.
 */
#include "penloft/app/clipboard/html_bytes.h"

#include <cstdint>

#include "penloft/core/plain_text/chars.h"
#include "penloft/shared/text/utf8.h"

namespace penloft::app::clipboard {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string from_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    const auto unit_at = [&](size_t i) -> char16_t {
        const auto a = static_cast<uint8_t>(bytes[i]);
        const auto b = static_cast<uint8_t>(bytes[i + 1]);
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian. The casts
        // to uint8_t above keep a signed char from spreading its sign into the high bits.
        return static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
    };
    const size_t units = bytes.size() / 2;
    for (size_t u = 0; u < units; ++u) {
        const char16_t unit = unit_at(u * 2);
        // Returning here also skips the odd-byte check below, so a stray byte after the terminator
        // adds no replacement.
        if (unit == 0) return out;
        if (unit >= 0xD800 && unit <= 0xDBFF && u + 1 < units) {
            const char16_t low = unit_at((u + 1) * 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                core::append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                ++u;
                continue;
            }
        }
        core::append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : char32_t(unit));
    }
    if (bytes.size() % 2 != 0) core::append_utf8(out, kReplacement);
    return out;
}

std::string from_utf8(std::string_view bytes) {
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    std::string out;
    out.reserve(bytes.size());
    for (size_t offset = 0; offset < bytes.size();) {
        const shared::DecodedChar decoded = shared::char_at(bytes, offset);
        core::append_utf8(out, decoded.c);
        // The loop relies on a length of at least 1, even for a malformed byte.
        offset += decoded.length;
    }
    return out;
}

}  // namespace

std::string html_text(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return from_utf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return from_utf16(bytes.substr(2), true);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return from_utf8(bytes);
}

}  // namespace penloft::app::clipboard
