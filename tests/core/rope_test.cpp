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

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
