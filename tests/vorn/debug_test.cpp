/*
 * Compares the debug text of values with literal strings, so a change in layout, escaping or
 * number format fails here. The one-line form and the indented form are checked side by side on
 * the same shapes, from lists to nested maps. The tests of failure texts cover the message with
 * its source place and the sentence printed when the program stops.
 */
#include "vorn/common/debug.h"

#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vorn/common/fatal.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(DebugForms, DoublesUseTheShortestTextWithAFraction) {
    struct Case {
        double value;
        std::string_view text;
    };
    // The pairs around the switch to exponents mark its limits: 1e15 and 1e-4 are written out,
    // 1e16 and 1e-5 are not.
    const Case cases[] = {
        {1.0, "1.0"},
        {1.5, "1.5"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1e-4, "0.0001"},
        {1e-5, "1e-5"},
        {1.5e-7, "1.5e-7"},
        {123.456, "123.456"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(debug(c.value), c.text);
}

TEST(DebugForms, TextsAndBytesAreEscaped) {
    // The length 9 is given by hand because the text holds a NUL, at which a plain C string would
    // end.
    EXPECT_EQ(debug(std::string_view("a\tb\r\n\\\"\0\x01", 9)), "\"a\\tb\\r\\n\\\\\\\"\\0\\u{1}\"");
    std::string out;
    DebugOut sink(out);
    const uint8_t bytes[] = {0x6B, 0x01, '\n', '"'};
    debug_bytes(sink, bytes);
    EXPECT_EQ(out, "b\"k\\x01\\n\\\"\"");
}

TEST(DebugForms, DerivedShapesInBothLayouts) {
    const std::vector<int> empty;
    EXPECT_EQ(debug(empty), "[]");
    EXPECT_EQ(debug_alt(empty), "[]");
    EXPECT_EQ(debug(std::vector<int>{1, 2}), "[1, 2]");
    EXPECT_EQ(debug_alt(std::vector<int>{1, 2}), "[\n    1,\n    2,\n]");
    EXPECT_EQ(debug(std::optional<int>()), "None");
    EXPECT_EQ(debug(std::optional<int>(5)), "Some(5)");
    EXPECT_EQ(debug(std::pair<int, bool>(1, true)), "(1, true)");
    EXPECT_EQ(debug(std::map<int, int>{{7, 3}}), "{7: 3}");
    EXPECT_EQ(debug_alt(std::map<int, std::vector<int>>{{7, {3}}}),
              "{\n    7: [\n        3,\n    ],\n}");
    EXPECT_EQ(debug(Unit{}), "()");
    // Hex shows the two's complement bits of the 32-bit value, without a sign or a prefix.
    EXPECT_EQ(debug(int32_t{-1}, false, HexDebug::Lower), "ffffffff");
}

TEST(FailureTexts, MessageWithLocationNamesTheSourcePlace) {
    const auto here = std::source_location::current();
    const std::string text = message_with_location("state is busy", here);
    EXPECT_EQ(text, fmt::format("state is busy at {}:{}:{}", here.file_name(), here.line(),
                                here.column()));
}

TEST(FailureTextsDeathTest, FatalPrintsItsSentence) {
    // The statement runs in a child process, and the sentence is matched against what that process
    // writes to stderr.
    EXPECT_DEATH(fatal("a loaded peer holds its document"), "a loaded peer holds its document");
}

}  // namespace
}  // namespace vorn
