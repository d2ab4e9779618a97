/*
 * Converts offsets counted in UTF-16 units to byte offsets in UTF-8 text, with results that stay
 * on character starts or the end of the complete text.
 */
#include "ui/window/utf16_offsets.h"

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

struct OffsetCase {
    const char* name;
    std::string_view utf8;
    size_t utf16_offset;
    size_t expected_byte;
};

TEST(Utf16Offsets, MapInputMethodOffsetsToByteBoundaries) {
    // A four-byte character counts as two units, so unit 2 lands on byte 4 and unit 1, inside the
    // pair, goes back to 0. A stray byte counts as one unit, but an unfinished sequence at the end
    // is not stepped over: the answer stays at 1.
    const OffsetCase cases[] = {
        {"ascii", "abc", 2, 2},
        {"two-byte letters", "\xC3\xA9\xC3\xA9", 1, 2},
        {"three-byte letters", "\xE4\xB8\xAD\xE6\x96\x87", 1, 3},
        {"after a surrogate pair", "\xF0\x9F\x98\x80x", 2, 4},
        {"inside a surrogate pair", "\xF0\x9F\x98\x80x", 1, 0},
        {"past the end", "ab", 99, 2},
        {"truncated sequence at the end", "a\xE4\xB8", 5, 1},
        {"stray continuation byte", "\x80z", 1, 1},
        {"empty text", "", 3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_offset_from_utf16(c.utf8, c.utf16_offset), c.expected_byte) << c.name;
    }
}

}  // namespace
}  // namespace ui
