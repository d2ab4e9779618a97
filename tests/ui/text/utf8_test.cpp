/*
 * Decodes one character from the start of short byte strings and checks both the code point and
 * the number of bytes used. Well-formed sequences use their full length, while malformed ones give
 * U+FFFD and use one byte.
 */
#include "ui/text/utf8.h"

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

TEST(Utf8, DecodesWellFormedAndReplacesMalformedBytes) {
    struct Case {
        const char* name;
        std::string_view text;
        char32_t code_point;
        size_t length;
    };
    // Using just one byte lets decoding go on at the next one: after the broken "\xC3(" the
    // bracket is still read. The overlong forms would spell '/', 0x2F, and the last four-byte case
    // would be 0x110000, one past the Unicode range.
    const Case cases[] = {
        {"ascii", "a", U'a', 1},
        {"two bytes", "\xC3\xA9", U'é', 2},
        {"three bytes", "\xE4\xB8\xAD", U'中', 3},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"stray continuation", "\x80", 0xFFFD, 1},
        {"truncated", "\xE4\xB8", 0xFFFD, 1},
        {"broken continuation", "\xC3(", 0xFFFD, 1},
        {"overlong", "\xC0\xAF", 0xFFFD, 1},
        {"overlong three bytes", "\xE0\x80\xAF", 0xFFFD, 1},
        {"surrogate", "\xED\xA0\x80", 0xFFFD, 1},
        {"past unicode", "\xF4\x90\x80\x80", 0xFFFD, 1},
        {"invalid lead", "\xFF", 0xFFFD, 1},
    };
    for (const auto& c : cases) {
        const Utf8Char decoded = decode_utf8_char(c.text, 0);
        EXPECT_EQ(decoded.code_point, c.code_point) << c.name;
        EXPECT_EQ(decoded.length, c.length) << c.name;
    }
}

}  // namespace
}  // namespace ui
