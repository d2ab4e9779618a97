/*
 * Writes and reads the text form of a 128-bit share identifier. Reading trims and lower-cases the
 * input, then takes one of two paths: prefixed text is parsed as a ULID, and other text must be 32
 * characters of hexadecimal once its dashes are gone. Both paths end in shared_id_text, so a
 * caller gets the same string for the same number.
 */
#include "penloft/app/sharing/shared_id.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

namespace penloft::app::sharing {

namespace {

constexpr std::string_view shared_id_prefix = "plf_";

// Trimmed of Unicode white space and lower-cased as Unicode does, or none for text that is not
// UTF-8.
std::optional<std::string> trimmed_lower(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(),
                                                                 static_cast<int32_t>(text.size())));
    if (unicode.isBogus()) return std::nullopt;
    int32_t start = 0;
    int32_t end = unicode.length();
    // Steps by whole code points, since one outside the basic plane takes two UTF-16 units and
    // must not be split.
    while (start < end && u_hasBinaryProperty(unicode.char32At(start), UCHAR_WHITE_SPACE)) {
        start = unicode.moveIndex32(start, 1);
    }
    while (end > start) {
        const int32_t before = unicode.moveIndex32(end, -1);
        if (!u_hasBinaryProperty(unicode.char32At(before), UCHAR_WHITE_SPACE)) break;
        end = before;
    }
    icu::UnicodeString inner(unicode, start, end - start);
    inner.toLower(icu::Locale::getRoot());
    std::string out;
    inner.toUTF8String(out);
    return out;
}

std::optional<core::Ulid> parse_hex_128(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    core::Ulid value;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        // At most 32 digits reach here, so nothing is shifted out.
        value.hi = (value.hi << 4) | (value.lo >> 60);
        // Has to follow the line above, which carries lo's top four bits into hi before this shift
        // drops them: 1 and sixteen zeros give hi = 1, lo = 0.
        value.lo = (value.lo << 4) | static_cast<uint64_t>(digit);
    }
    return value;
}

}  // namespace

std::string shared_id_text(const core::Ulid& id) {
    std::string text = id.to_string();
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::string(shared_id_prefix) + text;
}

std::optional<std::string> parse_shared_id(std::string_view text) {
    auto lower = trimmed_lower(text);
    if (!lower || lower->empty()) return std::nullopt;
    if (lower->size() > 3 && lower->starts_with(shared_id_prefix)) {
        std::string digits = lower->substr(shared_id_prefix.size());
        std::ranges::transform(digits, digits.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        auto id = core::Ulid::parse(digits);
        if (!id) return std::nullopt;
        std::string canonical = shared_id_text(*id);
        // Writing the value back and comparing refuses any other spelling of the same ULID.
        if (canonical != *lower) return std::nullopt;
        return canonical;
    }
    std::string hex;
    std::ranges::copy_if(*lower, std::back_inserter(hex), [](char c) { return c != '-'; });
    // A UUID's 36 characters less its four dashes make exactly 32.
    if (hex.size() != 32) return std::nullopt;
    auto id = parse_hex_128(hex);
    if (!id) return std::nullopt;
    return shared_id_text(*id);
}

}  // namespace penloft::app::sharing
