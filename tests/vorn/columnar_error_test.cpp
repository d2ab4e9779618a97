#include "vorn/columnar/columnar_error.h"

#include <gtest/gtest.h>

namespace vorn::columnar {
namespace PENLOFT_FILE_LOCAL {

using E = ColumnarError;

TEST(ColumnarError, DisplayTextsAndDebugFormsAreFixed) {
    struct Case {
        ColumnarError error;
        std::string_view text;
        std::string_view debug_form;
    };
    const Case cases[] = {
        {E::SerializeError{SerialErrorKind::UnexpectedEnd},
         "serialization error: the input ends early", "SerializeError(UnexpectedEnd)"},
        {E::SerializeError{SerialErrorKind::BadVarint},
         "serialization error: a varint is malformed", "SerializeError(BadVarint)"},
        {E::ColumnarEncodeError{"e"}, "`e` during columnar encoding", "ColumnarEncodeError(\"e\")"},
        {E::ColumnarDecodeError{"d"}, "`d` during columnar decoding", "ColumnarDecodeError(\"d\")"},
        {E::RleEncodeError{"delta overflow 64 bits"},
         "`delta overflow 64 bits` during rle encoding",
         "RleEncodeError(\"delta overflow 64 bits\")"},
        {E::RleDecodeError{"Invalid count"}, "`Invalid count` during rle decoding",
         "RleDecodeError(\"Invalid count\")"},
        {E::InvalidStrategy{7}, "invalid strategy code `7`", "InvalidStrategy(7)"},
        {E::IOError{"disk full"}, "io error: disk full", "IOError(\"disk full\")"},
        {E::OverflowError{}, "overflow error", "OverflowError"},
        {E::Unknown{}, "unknown data store error", "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.text);
        EXPECT_EQ(fmt::format("{}", c.error), c.text);
        EXPECT_EQ(debug(c.error), c.debug_form);
    }
}

TEST(ColumnarError, TextPayloadsAreQuotedAndEscapedInTheDebugForm) {
    EXPECT_EQ(debug(ColumnarError(E::RleDecodeError{"a \"b\""})),
              "RleDecodeError(\"a \\\"b\\\"\")");
}

TEST(ColumnarError, NarrowingReportsTheSumInDecimal) {
    struct Case {
        i128 value;
        std::string_view text;
    };
    const Case cases[] = {
        {i128{1} << 31, "2147483648 cannot be safely converted from i128"},
        {-1, "-1 cannot be safely converted from i128"},
        {-(i128{1} << 100),
         "-1267650600228229401496703205376 cannot be safely converted from i128"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unconvertible_from_i128(c.value),
                  ColumnarError(E::RleDecodeError{std::string(c.text)}));
    }
    EXPECT_EQ(narrow_from_i128<int32_t>((i128{1} << 31) - 1), INT32_MAX);
    EXPECT_EQ(narrow_from_i128<int32_t>(-(i128{1} << 31)), INT32_MIN);
    EXPECT_FALSE(narrow_from_i128<int32_t>(i128{1} << 31));
    EXPECT_FALSE(narrow_from_i128<uint64_t>(-1));
    EXPECT_EQ(narrow_from_i128<uint64_t>(UINT64_MAX), UINT64_MAX);
}

}  // namespace
}  // namespace vorn::columnar
