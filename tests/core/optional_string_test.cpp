/*
 * Holds OptionalString to std::optional<std::string>: a table of pairs checks equality, presence,
 * conversion and view against the plain optional, and a second test changes a copy and expects its
 * source untouched.
 */
#include "penloft/core/model/optional_string.h"

#include <gtest/gtest.h>

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// An empty name is a name: a choice point named "" reads and compares otherwise than one
// without a name.
TEST(OptionalString, ComparesAsAnOptionalTextWhereAnEmptyTextIsPresent) {
    struct Case {
        const char* name;
        std::optional<std::string> a;
        std::optional<std::string> b;
    };
    const Case cases[] = {
        {"none and none", std::nullopt, std::nullopt},
        {"none and empty", std::nullopt, ""},
        {"empty and empty", "", ""},
        {"empty and text", "", "a"},
        {"two texts", "a", "b"},
        {"one text", "ab", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OptionalString a(c.a);
        const OptionalString b(c.b);
        EXPECT_EQ(a == b, c.a == c.b);
        // A wrapper against a plain optional must agree with the comparison of two wrappers.
        EXPECT_EQ(a == c.b, c.a == c.b);
        EXPECT_EQ(a.has_value(), c.a.has_value());
        EXPECT_EQ(std::optional<std::string>(a), c.a);
        EXPECT_EQ(a.view(), c.a ? std::optional<std::string_view>(*c.a) : std::nullopt);
    }
}

TEST(OptionalString, ACopyOwnsItsTextApart) {
    OptionalString original("name");
    OptionalString copy = original;
    *copy += " changed";
    EXPECT_EQ(original, "name");
    EXPECT_EQ(copy, "name changed");
    // Clearing the copy must leave the original's text in place too.
    copy = std::nullopt;
    EXPECT_FALSE(copy);
    EXPECT_EQ(original, "name");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
