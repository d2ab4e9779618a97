// How the alternatives list step writes the list's rows, and the text at a fork's spans.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "penloft/app/tour/letter.h"
#include "penloft/app/tour/steps/alternatives_list.h"

namespace penloft::app::tour {
namespace PENLOFT_FILE_LOCAL {

using shared::alternatives::AlternativeEntry;

// Without a label the row's pointer stays null, while "" gives a pointer to an empty string. The
// cases need both, since a row with an empty name must read like one with no name.
AlternativeEntry entry(std::string text, const char* label = nullptr) {
    AlternativeEntry row;
    row.text = std::make_shared<const std::string>(std::move(text));
    if (label) row.label = std::make_shared<const std::string>(label);
    return row;
}

TEST(AlternativesListStep, WritesNamedRowsWithTheirNameFirst) {
    // A comma separates rows and a slash separates a name from its text, so the named row reads
    // "the cold one / more take than give".
    const struct {
        const char* name;
        std::vector<AlternativeEntry> rows;
        const char* text;
    } cases[] = {
        {"no list", {}, ""},
        {"unnamed rows", {entry("give or take"), entry("more take than give")},
         "give or take, more take than give"},
        {"a named row", {entry("give or take"), entry("more take than give", "the cold one")},
         "give or take, the cold one / more take than give"},
        {"an empty name is no name", {entry("give or take", "")}, "give or take"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alternatives_list::rows_text(c.rows), c.text) << c.name;
}

TEST(Letter, JoinsTheTextAtAForksRanges) {
    // The middle dot takes two bytes in UTF-8, so "two" starts at byte 7 and not at 6.
    const std::string text = "one · two three";
    EXPECT_EQ(letter::text_at_ranges(text, {}), "");
    // Ranges are in bytes and leave out their end: {7, 10} is "two" and {11, 16} is "three".
    const letter::ByteRange ranges[] = {{0, 3}, {7, 10}, {11, 16}};
    EXPECT_EQ(letter::text_at_ranges(text, ranges), "one / two / three");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::tour
