/*
 * Checks the tables that turn character positions into UTF-8 or UTF-16 offsets and back. A table
 * holds entries just for characters wider than one unit, so plain ASCII leaves it empty. One mixed
 * string fixes the expected entries and lookups, and a table edited in place is compared with one
 * built from the edited text.
 */
#include "penloft/shared/text/offset_table.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/shared/text/document_text.h"

namespace penloft::shared {
namespace PENLOFT_FILE_LOCAL {

// "aé€😀b": one, two, three and four UTF-8 bytes; the emoji is two UTF-16 units.
const std::string mixed = "a\u00E9\u20AC\U0001F600b";

// An entry is a character index and the running total of units beyond one per character, that
// character included. In UTF-8 the accented e adds 1, the euro sign 2 and the emoji 3, giving 1, 3
// and 6; these are surpluses, though here they happen to equal the byte offsets. The build call
// starts at character 7 with a surplus of 4, hence {7, 5}.
TEST(OffsetTable, KeepsOnePairPerCharacterOfSeveralUnits) {
    const OffsetTable utf8 = OffsetTable::of(mixed, TextUnit::Utf8);
    EXPECT_EQ(utf8.entries, (std::vector<OffsetEntry>{{1, 1}, {2, 3}, {3, 6}}));
    EXPECT_EQ(utf8.chars, 5u);
    const OffsetTable utf16 = OffsetTable::of(mixed, TextUnit::Utf16);
    EXPECT_EQ(utf16.entries, (std::vector<OffsetEntry>{{3, 1}}));
    EXPECT_TRUE(utf16.utf16);
    EXPECT_TRUE(OffsetTable::of("plain", TextUnit::Utf8).entries.empty());
    EXPECT_EQ(OffsetTable::build("\u00E9", TextUnit::Utf8, 7, 4),
              (std::vector<OffsetEntry>{{7, 5}}));
}

TEST(OffsetTable, ConvertsBetweenCharactersAndUnits) {
    DocumentText text;
    text.text = mixed;
    text.utf8 = OffsetTable::of(mixed, TextUnit::Utf8);
    text.utf16 = OffsetTable::of(mixed, TextUnit::Utf16);
    const uint64_t bytes[] = {0, 1, 3, 6, 10, 11};
    const uint64_t units16[] = {0, 1, 2, 3, 5, 6};
    for (uint64_t i = 0; i <= 5; ++i) {
        EXPECT_EQ(text.byte_of_char(i), bytes[i]) << i;
        EXPECT_EQ(text.utf16.units_of(i), units16[i]) << i;
        EXPECT_EQ(text.char_of_byte(bytes[i]), i) << i;
    }
    EXPECT_EQ(text.byte_of_char(99), 11u);
    const struct {
        uint64_t byte;
        uint64_t index;
    } inside[] = {{2, 1}, {4, 2}, {5, 2}, {7, 3}, {9, 3}, {12, 5}, {1000, 5}};
    // A byte in the middle of a character answers that character, so 4 and 5 both fall in the euro
    // sign at bytes 3 to 5. Bytes past the end answer the character count.
    for (const auto& c : inside)
        EXPECT_EQ(text.char_of_byte(c.byte), c.index) << c.byte;
    EXPECT_EQ(DocumentText{}.char_of_byte(3), 0u);
}

// A splice must drop the entries of removed characters and shift both numbers of the later ones.
// Taking the emoji out of the third case turns the UTF-8 entry of the last character from {3, 4}
// into {2, 1}.
TEST(OffsetTable, SpliceMatchesATableBuiltAnew) {
    const struct {
        const char* before;
        uint64_t position;
        uint64_t removed;
        const char* inserted;
    } cases[] = {
        {"ab", 1, 0, "\u20AC"},
        {"ab", 1, 0, "\U0001F600"},
        {"a\U0001F600b\u00E9", 1, 1, ""},
        {"a\U0001F600b\u00E9", 0, 4, "xy"},
        {"\u00E9\u00E9\u00E9", 1, 1, "\u20AC\u20AC"},
        {"x\u00E9y\U0001F600z", 2, 2, "\u00E9"},
        {"", 0, 0, "\U0001F600"},
    };
    for (const auto& c : cases) {
        for (const TextUnit unit : {TextUnit::Utf8, TextUnit::Utf16}) {
            OffsetTable table = OffsetTable::of(c.before, unit);
            table.splice(c.position, c.removed, c.inserted);
            // The same edit on the text itself, by characters.
            std::string after = c.before;
            DocumentText located;
            // This table is UTF-8 whichever unit is under test, because std::string::replace
            // counts in bytes while the case counts in characters.
            located.utf8 = OffsetTable::of(after, TextUnit::Utf8);
            const uint64_t bs = located.byte_of_char(c.position);
            const uint64_t be = located.byte_of_char(c.position + c.removed);
            after.replace(bs, be - bs, c.inserted);
            EXPECT_EQ(table, OffsetTable::of(after, unit)) << c.before << " -> " << after;
        }
    }
}

}  // namespace
}  // namespace penloft::shared
