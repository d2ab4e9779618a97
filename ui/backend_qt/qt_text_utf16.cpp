/*
 * Converts a text from UTF-8 to UTF-16 in one pass and records, for each unit, the byte where its
 * character starts. These offsets never decrease, so one direction is a plain index and the other
 * a binary search.
 */
#include "ui/backend_qt/qt_text_utf16.h"

#include <algorithm>

#include "ui/text/utf8.h"

namespace ui::backend_qt {

Utf16Text::Utf16Text(std::string_view utf8) {
    text_.reserve(static_cast<qsizetype>(utf8.size()));
    byte_of_unit_.reserve(utf8.size() + 1);
    for (size_t at = 0; at < utf8.size();) {
        const Utf8Char c = decode_utf8_char(utf8, at);
        const auto start = static_cast<uint32_t>(at);
        if (c.code_point >= 0x10000) {
            // U+1F600 leaves 0xF600 here, which gives the units 0xD83D and 0xDE00; both record the
            // same start byte.
            const char32_t bits = c.code_point - 0x10000;
            text_.append(QChar(static_cast<char16_t>(0xD800 + (bits >> 10))));
            text_.append(QChar(static_cast<char16_t>(0xDC00 + (bits & 0x3FF))));
            byte_of_unit_.push_back(start);
            byte_of_unit_.push_back(start);
        } else {
            text_.append(QChar(static_cast<char16_t>(c.code_point)));
            byte_of_unit_.push_back(start);
        }
        at += c.length;
    }
    byte_of_unit_.push_back(static_cast<uint32_t>(utf8.size()));
}

size_t Utf16Text::byte_of_unit(qsizetype unit) const {
    if (unit < 0) return 0;
    return byte_of_unit_[std::min(static_cast<size_t>(unit), byte_of_unit_.size() - 1)];
}

qsizetype Utf16Text::unit_of_byte(size_t byte) const {
    // The last unit at or before the byte, then the first unit of that character.
    auto after = std::upper_bound(byte_of_unit_.begin(), byte_of_unit_.end(), byte);
    if (after == byte_of_unit_.begin()) return 0;
    // For "a", a four-byte character and "b" the map is 0, 1, 1, 5, 6: byte 3 finds start 1, and
    // the lower bound then gives unit 1, not the low surrogate at 2.
    const uint32_t start = *(after - 1);
    return std::lower_bound(byte_of_unit_.begin(), byte_of_unit_.end(), start) -
           byte_of_unit_.begin();
}

}  // namespace ui::backend_qt
