/*
 * Compares text searches with expected ranges, then checks that matches carried through edits
 * equal those of a fresh search. Ranges count Unicode characters, not bytes, and exclude their
 * end. change_of folds a list of splices into one TextChange, which refind_matches takes together
 * with the edited text and the matches from before the edit. The random test runs that whole path
 * with find_matches as its reference, so the fixed cases are what pin down find_matches itself.
 */
#include "penloft/shared/alternatives/find_matches.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/shared/text/utf8.h"
#include "tests/core/seed_runs.h"

namespace penloft::shared {
namespace PENLOFT_FILE_LOCAL {

// Matches never overlap: "ana" is found once in "banana", at 1 to 4. For whole words, an
// underscore joins words, and so does an apostrophe with a letter after it, which rules out
// "cat's" but not "cat' x". An empty query finds nothing. An invalid byte counts as one U+FFFD
// character and can be matched as such.
TEST(FindMatches, FindsTheQueryByTheRulesOfCaseAndWholeWords) {
    const FindOptions any{false, false};
    const FindOptions cased{true, false};
    const FindOptions word{false, true};
    // The literals of the last case are split so that the letter b is not read as another digit of
    // the hex escape before it.
    const struct {
        const char* text;
        const char* query;
        FindOptions options;
        std::vector<CharRange> matches;
    } cases[] = {
        {"banana", "ana", any, {{1, 4}}},
        {"aaaa", "aa", any, {{0, 2}, {2, 4}}},
        {"the cat sat.", "cat", word, {{4, 7}}},
        {"concatenate", "cat", word, {}},
        {"the cat's", "cat", word, {}},
        {"cat' x", "cat", word, {{0, 3}}},
        {"_cat cat_ cat", "cat", word, {{10, 13}}},
        {"cAT", "Cat", any, {{0, 3}}},
        {"cAT", "Cat", cased, {}},
        // A capital sigma lowers to the medial form only, whatever stands around it.
        {"ΣΊΣΥΦΟΣ σίσυφος", "σίσυφος", any, {{8, 15}}},
        {"ΣΊΣΥΦΟΣ σίσυφος", "σίσυφοσ", any, {{0, 7}}},
        {"İstanbul", "i̇", any, {}},
        {"İ", "İ", cased, {{0, 1}}},
        {"STRASSE straße", "ß", any, {{12, 13}}},
        {"é😀é", "😀É", any, {{1, 3}}},
        {"short", "longer than it", any, {}},
        {"anything", "", any, {}},
        {"", "a", any, {}},
        {"a\xFF"
         "b",
         "\xEF\xBF\xBD"
         "b",
         any,
         {{1, 3}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_matches(c.text, c.query, c.options), c.matches)
            << c.text << " / " << c.query;
}

TEST(FindMatches, FullLowerCaseMappingsCompareCharacterByCharacter) {
    // U+0130 lowers to "i" and U+0307: two characters, matched only by the same capital.
    EXPECT_EQ(find_matches("xİx", "İ", {false, false}), (std::vector<CharRange>{{1, 2}}));
    EXPECT_TRUE(find_matches("xİx", "i", {false, false}).empty());
    // The title-case digraph lowers to a single character, so unlike U+0130 it matches its
    // lower-case form.
    EXPECT_EQ(find_matches("ǅ", "ǆ", {false, false}), (std::vector<CharRange>{{0, 1}}));
}

TEST(SameText, ComparesLengthFirstThenEachCharacter) {
    const struct {
        const char* a;
        const char* b;
        bool case_sensitive;
        bool same;
    } cases[] = {
        {"", "", false, true},           {"", "", true, true},
        {"Word", "wORD", false, true},   {"Word", "wORD", true, false},
        {"Word", "Word", true, true},    {"İ", "i̇", false, false},
        {"ΣΑΣ", "σας", false, false},    {"ΣΑΣ", "σασ", false, true},
        {"word", "words", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alternatives::same_text(c.a, c.b, c.case_sensitive), c.same)
            << c.a << " / " << c.b;
}

// A TextChange holds the start, the characters replaced in the old text and the characters now in
// their place; splices of kind 0 are ignored. Inserting 2 at 5 and then removing 1 at 2 covers 2
// to 7 of the text between them: 3 old characters, and 5 - 1 = 4 new ones.
TEST(TextChange, ShownSplicesFoldIntoOneChange) {
    const auto splice = [](uint32_t kind, uint64_t position, uint64_t removed,
                           std::string inserted) {
        return spans::TextSplice{kind, position, {}, std::move(inserted), {}, 0, removed, 99};
    };
    const struct {
        std::vector<spans::TextSplice> splices;
        std::optional<TextChange> change;
    } cases[] = {
        {{}, std::nullopt},
        {{splice(0, 3, 0, "x")}, std::nullopt},
        {{splice(1, 3, 1, "é€")}, TextChange{3, 1, 2}},
        {{splice(1, 3, 0, "a"), splice(1, 4, 0, "b")}, TextChange{3, 0, 2}},
        {{splice(1, 5, 0, "ab"), splice(1, 2, 1, "")}, TextChange{2, 3, 4}},
        {{splice(1, 5, 2, "abc"), splice(1, 6, 3, "")}, TextChange{5, 3, 1}},
        {{splice(1, 5, 0, "a"), splice(0, 0, 0, "zz"), splice(1, 9, 1, "b")}, TextChange{5, 4, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(change_of(c.splices), c.change) << c.splices.size();
}

// Random edits of a text made of few letters, so that matches are dense and touch, each
// followed by the matches found again around the change.
std::optional<std::string> refind_fault(uint64_t seed) {
    // Only the engine and the remainder operator are used, not the library's distributions, so a
    // seed replays the same edits with any standard library.
    std::mt19937_64 rng(seed);
    // "a" is listed twice to make matches denser. The multi-byte pieces make byte and character
    // offsets differ, and the apostrophe and underscore exercise the whole-word rule.
    static const char* const pieces[] = {"a", "a", "b", "A", " ", "'", "é", "É", "😀", "_"};
    const auto random_text = [&](size_t most) {
        std::string out;
        for (size_t n = rng() % (most + 1); n > 0; --n)
            out += pieces[rng() % std::size(pieces)];
        return out;
    };
    static const char* const queries[] = {"a", "aa", "aba", "éa", "a'a", "😀a", "A A"};
    const std::string query = queries[rng() % std::size(queries)];
    const FindOptions options{rng() % 2 == 0, rng() % 2 == 0};

    DocumentText text;
    text.text = random_text(60);
    text.utf8 = OffsetTable::of(text.text, TextUnit::Utf8);
    std::vector<CharRange> matches = find_matches(text.text, query, options);
    for (int step = 0; step < 20; ++step) {
        // Several splices at once, as the session may record between two refreshes.
        std::vector<spans::TextSplice> splices;
        // Each position refers to the text as the splices before it left it, which is the order
        // change_of folds them in.
        for (size_t n = 1 + rng() % 3; n > 0; --n) {
            const uint64_t chars = text.utf8.chars;
            const uint64_t position = rng() % (chars + 1);
            // The first remainder keeps the removal inside the text and the second limits it to 3
            // characters.
            const uint64_t removed = rng() % (chars - position + 1) % 4;
            const std::string inserted = random_text(4);
            // Both byte offsets come from the table of the unedited text, so they are taken before
            // the replacement, and the table is rebuilt right after it.
            const uint64_t bs = text.byte_of_char(position);
            const uint64_t be = text.byte_of_char(position + removed);
            text.text.replace(bs, be - bs, inserted);
            text.utf8 = OffsetTable::of(text.text, TextUnit::Utf8);
            splices.push_back({1, position, {}, inserted, {}, 0, removed, 0});
        }
        const std::optional<TextChange> change = change_of(splices);
        // The text is already edited while the matches are still the old ones; the folded change
        // is what relates the two.
        matches = refind_matches(text, query, options, matches, *change);
        if (matches != find_matches(text.text, query, options))
            return "step " + std::to_string(step) + ": \"" + query + "\" in \"" + text.text + "\"";
    }
    return std::nullopt;
}

TEST(RefindMatches, MatchesAfterRandomEditsEqualAFreshSearch) {
    core::test::expect_seeds_hold("PENLOFT_FIND_SEEDS", 400, refind_fault);
}

}  // namespace
}  // namespace penloft::shared
