/*
 * Pins down how version text is parsed, ordered and written back, and the exact reason given for
 * malformed text.
 */
#include <gtest/gtest.h>

#include "penloft/app/updates/version.h"

namespace penloft::app::updates {
namespace PENLOFT_FILE_LOCAL {

Version parsed(std::string_view text) {
    auto version = parse_version(text);
    // A non-fatal check, since ASSERT_TRUE can't be used in a function that returns a value. A
    // failed parse is reported and a default version is returned.
    EXPECT_TRUE(version.has_value()) << text << ": " << version.error();
    return version.value_or(Version{});
}

TEST(VersionTest, OrdersReleasesAsSemanticVersions) {
    // Each row is strictly below the next.
    const char* ascending[] = {"0.3.1",       "0.3.2-alpha",   "0.3.2-alpha.1", "0.3.2-alpha.beta",
                               "0.3.2-beta.2", "0.3.2-beta.11", "0.3.2-rc.1",    "0.3.2",
                               "0.3.2+build", "0.3.2+build.2", "0.3.10",        "1.0.0"};
    // Twelve rows make eleven neighbouring pairs. beta.2 below beta.11 shows that numeric parts
    // compare as numbers; build metadata counts too, as 0.3.2 is below 0.3.2+build.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(parsed(ascending[i]), parsed(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    }
    EXPECT_EQ(parsed("1.2.3-rc.1+abc").to_string(), "1.2.3-rc.1+abc");
}

TEST(VersionTest, RefusesMalformedText) {
    // The last row's number is above the largest unsigned 64-bit value, and "01" fails for its
    // leading zero.
    const std::pair<const char*, const char*> cases[] = {
        {"", "it is empty"},
        {"1.2", "the patch number is missing"},
        {"1.02.3", "the minor number has a leading zero"},
        {"1.2.x", "the patch number is not a number"},
        {"1.2.3.4", "it has more than three numbers"},
        {"1.2.3-", "the pre-release is malformed"},
        {"1.2.3-01", "the pre-release is malformed"},
        {"1.2.3+", "the build metadata is malformed"},
        {"99999999999999999999.0.0", "the major number is too large"},
    };
    for (const auto& [text, reason] : cases) {
        auto version = parse_version(text);
        ASSERT_FALSE(version.has_value()) << text;
        EXPECT_EQ(version.error(), reason) << text;
    }
}

}  // namespace
}  // namespace penloft::app::updates
