// The counts and result texts of an Export All run, and the first words that label its rows.
#include <gtest/gtest.h>

#include "penloft/shared/export/shorten_words.h"
#include "penloft/shared/export/summary.h"

namespace penloft::shared::export_ {
namespace PENLOFT_FILE_LOCAL {

// The numbers are given as decimal strings because the last three are above 2^64 - 1, so grouping
// has to work on the arbitrary-precision value. Groups are counted from the right: 12345678 splits
// into 12, 345 and 678.
TEST(ExportGroupDigits, GroupsBigNumbersInThrees) {
    const struct {
        const char* number;
        const char* grouped;
    } cases[] = {
        {"0", "0"},
        {"999", "999"},
        {"1000", "1,000"},
        {"12345678", "12,345,678"},
        {"18446744073709551615", "18,446,744,073,709,551,615"},
        {"18446744073709551616", "18,446,744,073,709,551,616"},
        {"1000000000000000000001", "1,000,000,000,000,000,000,001"},
        {"123456789012345678901234567890", "123,456,789,012,345,678,901,234,567,890"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(group_digits(mpz_class(c.number)), c.grouped) << c.number;
}

// Only exactly 1 takes the singular, so zero reads "0 files".
TEST(ExportFileCount, OneFileOrGroupedFiles) {
    EXPECT_EQ(file_count(0), "0 files");
    EXPECT_EQ(file_count(1), "1 file");
    EXPECT_EQ(file_count(2), "2 files");
    EXPECT_EQ(file_count(1000), "1,000 files");
}

// The word after the total stays plural even when the total is 1, as in "1 of 1 files", because
// only the exported count goes through the singular form. The last field of Failed is the number
// of files written before the failure.
TEST(ExportSummary, TellsHowTheRunEnded) {
    const struct {
        ExportOutcome outcome;
        const char* total;
        const char* summary;
    } cases[] = {
        {Exported{0}, "0", "Exported 0 files to Drafts"},
        {Exported{1}, "1", "Exported 1 file to Drafts"},
        {Exported{1234}, "1234", "Exported 1,234 files to Drafts"},
        {Stopped{1}, "1", "Stopped after 1 of 1 files in Drafts"},
        {Stopped{4096}, "100000000000000000000",
         "Stopped after 4,096 of 100,000,000,000,000,000,000 files in Drafts"},
        {Failed{"Ferry 000000000001-0.md", "Permission denied", 0}, "1",
         "Could not write Ferry 000000000001-0.md: Permission denied. Stopped after 0 of 1 files "
         "in Drafts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summary(c.outcome, mpz_class(c.total), "Drafts"), c.summary);
}

// Words are split at Unicode spaces too, such as U+00A0 and U+2028, and joined again with single
// spaces. The ellipsis appears only when words are left over, so a limit of 0 gives a bare
// ellipsis for "a b" but blank text stays empty. A fourth word that already ends in an ellipsis
// does not get a second one.
TEST(ExportShortenWords, KeepsTheFirstWords) {
    const struct {
        const char* text;
        size_t most;
        const char* shortened;
    } cases[] = {
        {"The frost came in the night", 4, "The frost came in\u2026"},
        {"  two    words  ", 4, "two words"},
        {"one two three four\u2026 five", 4, "one two three four\u2026"},
        {"one two three four", 4, "one two three four"},
        {"one\u00a0two\u3000three\u2028four\tfive\nsix", 5, "one two three four five\u2026"},
        {"", 4, ""},
        {" \t\n ", 4, ""},
        {"a b", 0, "\u2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shorten_words(c.text, c.most), c.shortened) << c.text;
}

}  // namespace
}  // namespace penloft::shared::export_
