/*
 * Pins how text is split into words and which stretch a position selects, with offsets counting
 * char32_t units, one per code point. The tests with fixed tables hold hand-written answers for
 * word_spans, word_at and is_word_char_at. The last test has no written answers: it builds the run
 * expected at each index from what word_spans returns and compares word_run_at with it, so it
 * means little unless the word_spans table passes too. The tests share no state and can run in any
 * order.
 */
#include "penloft/core/model/words.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using words::CharRange;

// A word ending at the index wins over the space or punctuation starting there: "a  b" at 1 gives
// {0, 1} and "end." at 3 gives {0, 3}. With no word on either side, the whole run of like
// characters is taken, so "a  b" at 2 gives {1, 3}. An index past the end acts as the end: "end."
// gives {3, 4} at both 4 and 9.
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
    // The message finds the row number by subtracting pointers, so c must stay a reference into
    // the array.
    for (const Case& c : cases) {
        EXPECT_EQ(words::word_at(c.text, c.index), c.expected)
            << "case " << &c - cases << " at " << c.index;
    }
}

TEST(Words, WordsOfManyScripts) {
    struct Case {
        const char* name;
        std::u32string_view text;
        // Only words are listed, so spaces, punctuation and emoji show up as gaps, while two Thai
        // words may touch, as {0, 6} and {6, 10} do.
        std::vector<CharRange> words;
    };
    const Case cases[] = {
        {"decomposed accents", U"cafe\u0301 ou\u0300", {{0, 5}, {6, 9}}},
        {"a virama and vowel signs", U"\u0928\u092e\u0938\u094d\u0924\u0947 x", {{0, 6}, {7, 8}}},
        {"Thai without spaces", U"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a",
         {{0, 6}, {6, 10}}},
        {"an emoji with a skin tone", U"hi \U0001F44D\U0001F3FD yo", {{0, 2}, {6, 8}}},
        {"a family joined by ZWJ", U"a \U0001F469\u200D\U0001F467 b", {{0, 1}, {6, 7}}},
        {"apostrophes inside and around", U"don't 'tis rock'n'roll", {{0, 5}, {7, 10}, {11, 22}}},
        {"a curly apostrophe", U"it\u2019s", {{0, 4}}},
        {"hyphens part words", U"well-known x-1", {{0, 4}, {5, 10}, {11, 12}, {13, 14}}},
        {"punctuation that joins numbers", U"e.g. 1,000", {{0, 1}, {2, 3}, {5, 6}, {7, 10}}},
        {"underscores join", U"x_1 _y", {{0, 3}, {4, 6}}},
        {"a mark after a space", U"a \u0301b", {{0, 1}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CharRange> found = words::word_spans(c.text);
        // Stops the test on a wrong count, since the loop below indexes c.words by positions in
        // found.
        ASSERT_EQ(found.size(), c.words.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], c.words[i]) << "word " << i;
    }
}

TEST(Words, SelectingKeepsMarksAndSequencesWhole) {
    struct Case {
        std::u32string_view text;
        size_t index;
        CharRange expected;
    };
    const Case cases[] = {
        // Just after a decomposed accent: the whole word.
        Case{U"cafe\u0301 x", 5, {0, 5}},
        Case{U"\u0928\u092e\u0938\u094d\u0924\u0947", 6, {0, 6}},
        Case{U"\u0928\u092e\u0938\u094d\u0924\u0947", 3, {0, 6}},
        // Between two Thai words: the one after the index.
        Case{U"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a", 6, {6, 10}},
        Case{U"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a", 3, {0, 6}},
        // An emoji and its modifier are one run of their own.
        Case{U"a \U0001F44D\U0001F3FD b", 2, {2, 4}},
        Case{U"a \U0001F44D\U0001F3FD b", 3, {2, 4}},
        // A lone mark after a space goes with the spaces.
        Case{U"a \u0301b", 2, {1, 3}},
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
    // An apostrophe needs a word character on both sides, so it fails at either edge of the text
    // and before a space; an index past the end is false.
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

// The run found from the stretch between spaces is the one the whole text's words give.
TEST(Words, TheRunAtAnIndexIsTheOneTheWholeTextGives) {
    const std::u32string_view texts[] = {
        U"",
        U"word",
        U"  two  spaces  ",
        U"don't 'tis rock'n'roll x' y",
        U"a \u0301b \u0301 c",
        U"e.g. 1,000 x.y",
        U"cafe\u0301 ou\u0300 \u0928\u092e\u0938\u094d\u0924\u0947 x",
        U"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a \u0e2a\u0e27\u0e31\u0e2a",
        U"hi \U0001F44D\U0001F3FD yo a \U0001F469\u200D\U0001F467 b",
        U"\u65e5\u672c\u8a9e \u30c6\u30b9\u30c8\u3000x\u2002 y\u00a0z",
        U"well-known x_1 _y ?! end.",
    };
    for (const std::u32string_view text : texts) {
        const std::vector<CharRange> spans = words::word_spans(text);
        // Ends are exclusive, so the position just after a word is outside it unless another word
        // starts there.
        const auto in_word = [&](size_t k) {
            return std::ranges::any_of(spans, [&](const CharRange& s) { return s.start <= k && k < s.end; });
        };
        // Goes one past the end to cover clamping; empty text is still tried, at 0 and 1.
        for (size_t index = 0; index <= text.size() + 1; ++index) {
            const size_t at = std::min(index, text.size());
            std::optional<CharRange> expected;
            // The at > 0 test keeps at - 1 from wrapping round. With no word on either side,
            // expected stays empty.
            if (in_word(at) || (at > 0 && in_word(at - 1))) {
                expected = CharRange{at, at};
                // Growth ignores borders between touching words, so index 6 in the Thai text
                // expects {0, 10}, where word_at picks {6, 10}.
                while (expected->start > 0 && in_word(expected->start - 1))
                    --expected->start;
                while (in_word(expected->end))
                    ++expected->end;
            }
            EXPECT_EQ(words::word_run_at(text, index), expected)
                << "text " << &text - texts << " at " << index;
        }
    }
}

}  // namespace
}  // namespace penloft::core
