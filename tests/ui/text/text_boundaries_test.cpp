/*
 * Moves byte offsets in UTF-8 text to the edges of grapheme clusters and words, and compares the
 * byte offsets that come back. The tables cover offsets inside a cluster, between words and past
 * the end, which count as the end.
 */
#include "ui/text/text_boundaries.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

// Offsets at and past the edges, and text without words, are answered without fault.
TEST(TextBoundaries, EdgesAndTextWithoutWords) {
    struct Case {
        const char* name;
        std::string text;
        size_t offset;
        size_t previous_character;
        size_t next_character;
        size_t word_start;
        size_t word_end;
    };
    // Offset 9 in "ab" is taken as 2, so the character before it starts at 1. Without a word to
    // find, the answers are 0 and the text's size. The cluster is e plus a two-byte accent, bytes
    // 0 to 3.
    const std::vector<Case> cases{
        {"empty text", "", 0, 0, 0, 0, 0},
        {"past the end", "ab", 9, 1, 2, 0, 2},
        {"at the start", "ab", 0, 0, 1, 0, 2},
        {"only spaces and punctuation", " ,. ", 2, 1, 3, 0, 4},
        {"inside a cluster", "e\xCC\x81x", 1, 0, 3, 0, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(previous_grapheme_boundary(c.text, c.offset), c.previous_character) << c.name;
        EXPECT_EQ(next_grapheme_boundary(c.text, c.offset), c.next_character) << c.name;
        EXPECT_EQ(previous_word_start(c.text, c.offset), c.word_start) << c.name;
        EXPECT_EQ(next_word_end(c.text, c.offset), c.word_end) << c.name;
    }
}

TEST(TextBoundaries, AnOffsetInsideACharacterMovesBackToItsStart) {
    const std::string family =
        "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // a, man, joiner, woman
    // The cluster takes 4 + 3 + 4 bytes after the a, so offsets 1 to 11 go back to 1, while 12 is
    // the end and stays.
    for (size_t offset = 1; offset < family.size(); ++offset)
        EXPECT_EQ(grapheme_boundary_at_or_before(family, offset), 1u) << offset;
    EXPECT_EQ(grapheme_boundary_at_or_before(family, family.size()), family.size());
}

TEST(TextBoundaries, TheWordAroundAnOffset) {
    const std::string text = "one, two";
    struct Case {
        size_t offset;
        size_t start;
        size_t end;
    };
    // The comma at 3 is a span of its own, 3 to 4, and not part of "one". Offsets 8 and 99 give
    // the last word.
    for (const Case& c : {Case{0, 0, 3}, Case{2, 0, 3}, Case{3, 3, 4}, Case{6, 5, 8},
                          Case{8, 5, 8}, Case{99, 5, 8}}) {
        const WordSpan word = word_around(text, c.offset);
        EXPECT_EQ(word.start, c.start) << c.offset;
        EXPECT_EQ(word.end, c.end) << c.offset;
    }
    EXPECT_EQ(word_around("", 0).end, 0u);
}

}  // namespace
}  // namespace ui
