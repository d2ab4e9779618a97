// How the two-windows step cuts a window's text for its lines: the characters after a caret and
// the head and tail of the whole text, counted in characters, never cutting one apart.
#include "penloft/app/tour/steps/two_windows_on_one_penloft.h"

#include <gtest/gtest.h>

namespace PENLOFT_FILE_LOCAL {

using penloft::app::tour::two_windows_on_one_penloft::chars_after;
using penloft::app::tour::two_windows_on_one_penloft::head_and_tail;

TEST(TwoWindowsStep, TakesAtMostEightCharactersAfterTheCaret) {
    struct Case {
        const char* text;
        uint64_t caret;
        const char* after;
    };
    const Case cases[] = {
        {"The frost came. By morning the beds", 16, "By morni"},
        {"short", 2, "ort"},
        {"at the end", 10, ""},
        {"past the end", 40, ""},
        // Characters, not bytes: "é" and "—" are one each.
        {"caf\u00e9 \u2014 cr\u00e8me br\u00fbl\u00e9e", 3, "\u00e9 \u2014 cr\u00e8m"},
        {"line\nbreak", 2, "ne\nbreak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(chars_after(c.text, c.caret), c.after);
    }
}

TEST(TwoWindowsStep, QuotesTheFirstEighteenAndTheLastFourteenCharacters) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"The frost came in the night. By morning the beds were silvered.",
         "\"The frost came in \"\u2026\"were silvered.\""},
        // Shorter than the tail: the whole text is its own tail, the head at most 18.
        {"Frost.", "\"Frost.\"\u2026\"Frost.\""},
        {"", "\"\"\u2026\"\""},
        {"exactly fourteen", "\"exactly fourteen\"\u2026\"actly fourteen\""},
        // A split paragraph shows its break escaped; a wide character stays whole.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\nsecond paragraph here",
         "\"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\\nsecond \"\u2026"
         "\"paragraph here\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(head_and_tail(c.text), c.shown);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
