// Shared document identifiers as written to and read back from the clipboard.
#include "penloft/app/sharing/shared_id.h"

#include <gtest/gtest.h>

namespace penloft::app::sharing {
namespace PENLOFT_FILE_LOCAL {

// Checks the two directions of the identifier text: shared_id_text writes a Ulid as a prefix and
// 26 lower-case digits, and parse_shared_id turns clipboard text into that same form or into
// nothing. Two spellings are accepted, the prefixed one and a bare 128-bit hex number, and both
// come back prefixed. This constant is the normal form that the prefixed cases are compared with.
constexpr std::string_view id = "plf_01j9zq3x7k8m2n4p6r8t0v2w4y";

TEST(SharedId, WritesPrefixAndLowerCaseUlid) {
    EXPECT_EQ(shared_id_text(core::Ulid{}), "plf_00000000000000000000000000");
    auto ulid = core::Ulid::parse("01J9ZQ3X7K8M2N4P6R8T0V2W4Y");
    ASSERT_TRUE(ulid);
    EXPECT_EQ(shared_id_text(*ulid), id);
    // Four characters of prefix and 26 digits.
    EXPECT_EQ(shared_id_text(*ulid).size(), 30u);
}

TEST(SharedId, ReadsTexts) {
    // Each row pairs an input with the id it reads as, or nullopt if it is refused. Twenty-six
    // digits of five bits make 130 bits for a 128-bit value, so the first digit may not pass 7. In
    // the last row, dropping the hyphen leaves 32 characters, but the second is a plus sign and no
    // hex digit.
    const std::pair<std::string, std::optional<std::string_view>> cases[] = {
        {std::string(id), id},
        {"  PLF_01J9ZQ3X7K8M2N4P6R8T0V2W4Y\n", id},
        {"\t\u00a0plf_01j9zq3x7k8m2n4p6r8t0v2w4y\u3000", id},
        {"PLF_01j9zq3x7k8m2n4p6r8t0v2w4y", id},
        {"plf_", std::nullopt},
        {"plf_01j9zq3x7k8m2n4p6r8t0v2w4", std::nullopt},     // 25 digits
        {"plf_01j9zq3x7k8m2n4p6r8t0v2w4yy", std::nullopt},   // 27 digits
        {"plf_81j9zq3x7k8m2n4p6r8t0v2w4y", std::nullopt},    // first digit past 7
        {"plf_z1j9zq3x7k8m2n4p6r8t0v2w4y", std::nullopt},
        {"plf_01i9zq3x7k8m2n4p6r8t0v2w4y", std::nullopt},    // i, l, o, u are no digits
        {"plf_01l9zq3x7k8m2n4p6r8t0v2w4y", std::nullopt},
        {"plf_01o9zq3x7k8m2n4p6r8t0v2w4y", std::nullopt},
        {"plf_01u9zq3x7k8m2n4p6r8t0v2w4y", std::nullopt},
        {"plf_0123456789abcdef0123456789abcdef", std::nullopt},  // never tried as hex
        {"plf_01j9zq3x7k8m2n4p\u212a6r8t0v2w4y", std::nullopt},
        {"", std::nullopt},
        {" \n\t", std::nullopt},
        {"hello", std::nullopt},
        {"0123456789abcdef0123456789abcde", std::nullopt},    // 31 digits
        {"0123456789abcdef0123456789abcdef0", std::nullopt},  // 33 digits
        {"0123456789abcdef 0123456789abcdef", std::nullopt},
        {"{01234567-89ab-cdef-0123-456789abcdef}", std::nullopt},
        {"0123456789abcdefg123456789abcdef", std::nullopt},
        {"+-+23456789abcdef0123456789abcdef", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(parse_shared_id(input), expected);
    }
}

TEST(SharedId, HexNumberWithHyphensAnywhereGivesSameBits) {
    // The high 64 bits come first, matching the order of the hex digits below.
    auto ulid = core::Ulid{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
    const std::string expected = shared_id_text(ulid);
    for (std::string_view input : {"0123456789abcdeffedcba9876543210",
                                   "01234567-89ab-cdef-fedc-ba9876543210",
                                   "--0123456789ABCDEF-FEDCBA9876543210--",
                                   "0-1-2-3456789abcdeffedcba987654321-0"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(parse_shared_id(input), expected);
    }
}

TEST(SharedId, PlusAndThirtyOneHexDigitsReadAsThatNumber) {
    // The plus sign takes one of the 32 places, leaving 31 digits or 124 bits. The number is
    // therefore shifted down by one hex digit: the high half begins with 00 and the f moves into
    // the low half.
    const std::string expected = shared_id_text(core::Ulid{0x00123456789abcdeULL, 0xf0123456789abcdeULL});
    EXPECT_TRUE(expected.starts_with("plf_0"));
    EXPECT_EQ(parse_shared_id("+0123456789abcdef0123456789abcde"), expected);
    // The hyphen is dropped before the sign is looked at, so a plus behind it still counts as
    // leading.
    EXPECT_EQ(parse_shared_id("-+0123456789abcdef0123456789abcde"), expected);
}

TEST(SharedId, WrittenIdsReadBack) {
    for (uint64_t seed = 1; seed < 200; ++seed) {
        // Unsigned multiplication wraps, which spreads the seeds over many bit patterns. The mask
        // clears the top 16 bits of the high half, so these ids begin with zeros.
        core::Ulid ulid{(seed * 0x9e3779b97f4a7c15ULL) & 0xffffffffffffULL, seed * 0xd1b54a32d192ed03ULL};
        const std::string text = shared_id_text(ulid);
        EXPECT_EQ(parse_shared_id(text), text);
    }
}

}  // namespace
}  // namespace penloft::app::sharing
