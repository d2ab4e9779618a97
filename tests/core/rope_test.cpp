#include "penloft/core/model/rope.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// Characters of one to four bytes, so that every prefix puts a character's bytes on each side
// of an eight-byte word somewhere.
TEST(Utf8CharCount, CountsCharactersOfEveryWidthWhereverTheyFall) {
    const std::vector<std::string> characters = {"a", "é", "ह", "😀", " ", "ß", "€", "🏽"};
    std::string text;
    for (size_t count = 0; count < 64; ++count) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utf8_char_count(text), count);
        EXPECT_EQ(Rope(text).char_count(), count);
        text += characters[count * 5 % characters.size()];
    }
}

// Every way a text changes hands keeps its bytes and its count; copies share one buffer and a
// text moved away leaves the empty one.
TEST(Rope, KeepsItsTextThroughCopiesAndMoves) {
    const std::vector<std::string> texts = {"", "ab", "é😀ह", std::string(5000, 'x') + "€"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 8));
        const Rope original(text);
        const size_t count = utf8_char_count(text);
        const auto holds_text = [&](const Rope& rope) {
            EXPECT_EQ(rope.str(), text);
            EXPECT_EQ(rope.char_count(), count);
            EXPECT_EQ(rope.empty(), text.empty());
        };

        Rope copied(original);
        holds_text(copied);
        EXPECT_EQ(copied.str().data(), original.str().data());

        Rope assigned(std::string("other"));
        assigned = copied;
        holds_text(assigned);

        Rope moved(std::move(copied));
        holds_text(moved);
        EXPECT_TRUE(copied.str().empty());
        EXPECT_EQ(copied.char_count(), 0u);

        Rope move_assigned(std::string("other"));
        move_assigned = std::move(moved);
        holds_text(move_assigned);
        EXPECT_TRUE(moved.str().empty());

        move_assigned = move_assigned;
        holds_text(move_assigned);
        holds_text(original);
    }
}

// Whichever of the three parts are empty, a splice holds them in order and counts their
// characters, as a text made of their bytes does.
TEST(Rope, SplicedHoldsItsPartsInOrder) {
    struct Case {
        std::string before, inserted, after;
    };
    const std::vector<Case> cases = {
        {"", "", ""}, {"ab", "", ""}, {"", "é", ""}, {"", "", "😀"},
        {"ab", "", "cd"}, {"", "x", "ह"}, {"€", "🏽", "ß"},
    };
    for (const Case& c : cases) {
        const std::string whole = c.before + c.inserted + c.after;
        SCOPED_TRACE(whole);
        const Rope spliced = Rope::spliced(c.before, c.inserted, c.after);
        EXPECT_EQ(spliced.str(), whole);
        EXPECT_EQ(spliced.char_count(), utf8_char_count(whole));
        EXPECT_EQ(spliced, Rope(whole));
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
