#include "penloft/core/model/words.h"

#include <gtest/gtest.h>

namespace penloft::core {
namespace {

using words::CharRange;

TEST(Words, WordAt) {
    struct Case {
        std::u32string_view text;
        size_t index;
        CharRange expected;
    };
    const Case cases[] = {
        Case{U"it's", 0, {0, 4}},      Case{U"it's", 2, {0, 4}},
        Case{U"it's", 3, {0, 4}},      Case{U"it's", 4, {0, 4}},
        Case{U"it\u2019s", 2, {0, 4}}, Case{U"'tis", 0, {0, 1}},
        Case{U"'tis", 1, {1, 4}},      Case{U"a  b", 2, {1, 3}},
        Case{U"a  b", 1, {0, 1}},      Case{U"end.", 4, {3, 4}},
        Case{U"end.", 3, {0, 3}},      Case{U"end.", 9, {3, 4}},
        Case{U"x_1", 1, {0, 3}},       Case{U"x-1", 0, {0, 1}},
        Case{U"x-1", 1, {0, 1}},       Case{U"x-1", 2, {2, 3}},
        Case{U"x--1", 2, {1, 3}},      Case{U"a \u00a0\u3000b", 2, {1, 4}},
        Case{U"a ?! b", 3, {2, 4}},    Case{U"", 0, {0, 0}},
        Case{U"déjà vu", 1, {0, 4}},   Case{U"½ x", 0, {0, 1}},
        Case{U"日本語 x", 1, {0, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(words::word_at(c.text, c.index), c.expected)
            << "case " << &c - cases << " at " << c.index;
    }
}

TEST(Words, ApostrophesJoinOnlyBetweenWordChars) {
    struct Case {
        std::u32string_view text;
        size_t index;
        bool expected;
    };
    const Case cases[] = {
        Case{U"don't", 3, true}, Case{U"don't", 9, false}, Case{U"'x", 0, false},
        Case{U"x'", 1, false},   Case{U"x' y", 1, false},  Case{U"x\u2019y", 1, true},
        Case{U"x\"y", 1, false}, Case{U"x y", 1, false},   Case{U"\u2167", 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(words::is_word_char_at(c.text, c.index), c.expected)
            << "case " << &c - cases << " at " << c.index;
    }
}

}  // namespace
}  // namespace penloft::core
