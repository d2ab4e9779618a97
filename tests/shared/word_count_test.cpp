/*
 * Checks the word count of a whole text, of byte ranges inside it and the label that shows it. The
 * fixed tables pin down what separates words and which range a word belongs to. The two seeded
 * tests then check the property that follows from those rules: counts over adjoining ranges add up
 * to the count of the whole. Their fault functions return a description of the mismatch, or none
 * when the seed holds.
 */
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "penloft/shared/alternatives/text_of.h"
#include "penloft/shared/words/block_range.h"
#include "penloft/shared/words/count.h"
#include "tests/core/random_documents.h"
#include "tests/core/seed_runs.h"

namespace penloft::shared::words {
namespace PENLOFT_FILE_LOCAL {

// Three hyphens followed by two line feeds are a separator and no word; with one line feed or none
// they count like letters. In four hyphens and two line feeds the first hyphen is left over, hence
// one word. The zero-width space U+200B and the dash U+2014 do not split words.
TEST(WordCount, CountsRunsBetweenWhiteSpaceAndSectionSeparators) {
    const struct {
        const char* text;
        uint64_t words;
    } cases[] = {
        {"", 0},
        {"one two  three", 3},
        {"  \t\n ", 0},
        {"a --- b", 3},
        {"one---\n\ntwo", 2},
        {"----\n\n", 1},
        {"---\n\n---\n\n", 0},
        {"---\n", 1},
        {"a\u00A0b", 2},
        {"a\u3000b", 2},
        {"a\u2028b\u0085c", 3},
        {"a\u200Bb", 1},
        {"a\u2014b", 1},
        {"don't stop—ever", 2},
        {"日本 😀 café", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count(c.text), c.words) << c.text;
        const std::string_view text = c.text;
        EXPECT_EQ(count_range(text, 0, text.size()), c.words) << c.text;
    }
}

// A word belongs to the range that holds its first byte. For 2 to 8, alpha began at 0 and is left
// out, while beta begins at 6 and counts although it runs on to 10. Adjoining ranges therefore
// count no word twice.
TEST(WordCount, RangeCountsOnlyWordsThatBeginInside) {
    const std::string_view text = "alpha beta gamma";
    const struct {
        size_t start;
        size_t end;
        uint64_t words;
    } cases[] = {
        {0, 0, 0},  {3, 3, 0}, {2, 5, 0},   {2, 8, 1},   {5, 7, 1},   {6, 7, 1},
        {7, 16, 1}, {0, 1, 1}, {11, 16, 1}, {10, 16, 1}, {16, 16, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count_range(text, c.start, c.end), c.words) << c.start << ".." << c.end;
}

TEST(WordCount, SeparatorHyphensAreSeenFromInsideARange) {
    // A range that starts on the second or third hyphen still sees the whole separator.
    const std::string_view text = "a---\n\nb";
    // Read without the bytes around them, the hyphens from 2 on would look like a word and give 2
    // instead of 1.
    EXPECT_EQ(count_range(text, 2, text.size()), 1u);
    EXPECT_EQ(count_range(text, 3, text.size()), 1u);
    EXPECT_FALSE(is_word_char(text, 1, U'-'));
    EXPECT_FALSE(is_word_char(text, 3, U'-'));
    EXPECT_TRUE(is_word_char("a---\nb", 1, U'-'));
    EXPECT_TRUE(is_word_char("--", 1, U'-'));
}

TEST(WordCount, BytesThatAreNotUtf8CountAsWordCharacters) {
    // The words are a, the two stray bytes, b and the cut-off sequence at the end. The spaces also
    // end the hex escapes, which would otherwise swallow a following b as a digit.
    EXPECT_EQ(count("a \xFF\xFE b \xE2\x82"), 4u);
    EXPECT_EQ(count_range("\xC3 x", 0, 3), 2u);
}

// Covers a start inside the two bytes of é, a reversed range and an end past the text. GoogleTest
// runs suites whose names end in DeathTest before the others.
TEST(WordCountDeathTest, RangeOffCharacterBoundariesIsTheCallersFault) {
    EXPECT_DEATH(count_range("é", 1, 2), "character boundaries");
    EXPECT_DEATH(count_range("abc", 2, 1), "character boundaries");
    EXPECT_DEATH(count_range("abc", 0, 4), "character boundaries");
}

// The noun follows the total, not the selection: 1 of 2 words, but 1 of 1 word. A selection
// without words shows the plain total.
TEST(WordCountLabel, NamesTheTotalAndTheSelection) {
    const struct {
        uint64_t total;
        bool selection;
        uint64_t selected;
        std::optional<std::string> label;
    } cases[] = {
        {0, false, 0, std::nullopt},
        {0, true, 0, std::nullopt},
        {1, false, 0, "1 word"},
        {12, false, 0, "12 words"},
        {1000, false, 0, "1,000 words"},
        {1, true, 1, "1 of 1 word"},
        {1204, true, 3, "3 of 1,204 words"},
        {1204, true, 0, "1,204 words"},
        {2, true, 1, "1 of 2 words"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count_label(c.total, c.selection, c.selected), c.label) << c.total;
}

std::optional<std::string> block_counts_fault(uint64_t seed) {
    core::test::RandomDocuments random(seed);
    const core::Document doc = random.make(8);
    const DocumentText text = alternatives::text_of(doc.root, doc.configuration, doc.marks);
    uint64_t sum = 0;
    for (size_t block = 0; block < text.blocks.size(); ++block) {
        const ByteRange range = block_range(text, block);
        sum += count_range(text.text, range.start, range.end);
    }
    // Without blocks the loop adds nothing, so the text is counted as a single range.
    if (text.blocks.empty()) sum = count_range(text.text, 0, text.text.size());
    if (sum != count(text.text))
        return "blocks count " + std::to_string(sum) + ", the text " +
               std::to_string(count(text.text)) + " in \"" + text.text + "\"";
    return std::nullopt;
}

// Texts thick with hyphens and line feeds, cut at random places.
std::optional<std::string> cut_counts_fault(uint64_t seed) {
    // The standard fixes this generator's sequence, and plain remainders keep the choices the same
    // on each library, so a failing seed can be replayed.
    std::mt19937_64 rng(seed);
    static const char* const pieces[] = {"-", "-", "-", "\n", "\n", " ", "a", "é", "---\n\n"};
    std::string text;
    for (size_t n = rng() % 40; n > 0; --n)
        text += pieces[rng() % std::size(pieces)];
    uint64_t sum = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.size(), start + 1 + rng() % 6);
        // Moves the cut past UTF-8 continuation bytes, since count_range insists on character
        // boundaries. In aé a cut at 2 falls inside é and moves to 3.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        sum += count_range(text, start, end);
        start = end;
    }
    if (sum != count(text))
        return "pieces count " + std::to_string(sum) + ", the text " + std::to_string(count(text)) +
               " in \"" + text + "\"";
    return std::nullopt;
}

TEST(WordCount, RangeCountsOverACutAddUpToTheWholeCount) {
    core::test::expect_seeds_hold("PENLOFT_WORD_COUNT_SEEDS", 300, cut_counts_fault);
}

TEST(WordCount, BlockCountsAddUpToTheDocumentsCount) {
    core::test::expect_seeds_hold("PENLOFT_WORD_COUNT_SEEDS", 300, block_counts_fault);
}

}  // namespace
}  // namespace penloft::shared::words
