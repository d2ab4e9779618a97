#include "penloft/shared/shared_text.h"

#include <gtest/gtest.h>

namespace penloft::shared {
namespace {

// An empty view made by default holds no pointer at all; each side may be one.
TEST(SharedTextTest, JoinsTwoTextsWhenEitherIsAnEmptyViewWithoutBytes) {
    struct Case {
        std::string_view first;
        std::string_view second;
        std::string_view joined;
    };
    const Case cases[] = {
        {"heading", {}, "heading"},
        {{}, "body", "body"},
        {{}, {}, ""},
        {"one ", "two", "one two"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SharedText(c.first, c.second).view(), c.joined) << c.first << "|" << c.second;
    }
    EXPECT_EQ(SharedText(std::string_view("title")).view(), "title");
}

}  // namespace
}  // namespace penloft::shared
