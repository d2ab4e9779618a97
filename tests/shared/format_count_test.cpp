/*
 * Checks that unsigned 64-bit counts are written in decimal with a comma between groups of three
 * digits, from zero across the step from 999 to 1,000 up to the largest value.
 */
#include "penloft/shared/words/format_count.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace penloft::shared::words {
namespace PENLOFT_FILE_LOCAL {

TEST(FormatCount, GroupsThreeDigitsFromTheRight) {
    const struct {
        std::uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_count(c.count), c.text) << c.count;
}

}  // namespace
}  // namespace penloft::shared::words
