// How the find and replace step writes the bar: an empty needle, a label longer than its field, a
// selection and a suffix.
#include "penloft/app/tour/steps/find_and_replace.h"

#include <gtest/gtest.h>

namespace PENLOFT_FILE_LOCAL {

using namespace penloft::app::tour;

// Pins the exact text of the find step's line about the find bar, from a table of states run
// through bar_line. The parts come in a fixed order, ending with the selection and then the
// suffix. The label is padded to 13 characters and one space follows: "emptied" has 7, so 7 spaces
// come before "bar". A longer label such as "whole word off", with 14, gets just the one space and
// pushes the rest right.
TEST(FindStepLine, WritesTheBarAsItStands) {
    struct Case {
        const char* name;
        const char* label;
        find_and_replace::BarState state;
        const char* suffix;
        const char* line;
    };
    // An absent says prints as an empty pair of quotes, while an absent selection prints as None
    // and a range as Some(36..41).
    const Case cases[] = {
        {"an empty needle says nothing and finds nothing",
         "emptied",
         {.bar_shown = true,
          .row_shown = false,
          .says = std::nullopt,
          .search_finds = 0,
          .keyboard = "the find bar's needle",
          .counts = 4,
          .tallies = 0,
          .selection = std::nullopt},
         "",
         "drive: find   emptied       bar shown · row away · says \"\" · search finds 0 · "
         "keyboard the find bar's needle · count 4 · tally 0 · selection None"},
        {"a label longer than its field is kept whole",
         "whole word off",
         {.bar_shown = true,
          .row_shown = true,
          .says = "2 of 4",
          .search_finds = 4,
          .keyboard = "the find bar's replacement",
          .counts = 4,
          .tallies = 0,
          .selection = find_and_replace::Range{36, 41}},
         "",
         "drive: find   whole word off bar shown · row shown · says \"2 of 4\" · search finds 4 · "
         "keyboard the find bar's replacement · count 4 · tally 0 · selection Some(36..41)"},
        {"the suffix follows the selection",
         "escape empty",
         {.bar_shown = false,
          .row_shown = false,
          .says = std::nullopt,
          .search_finds = 0,
          .keyboard = "the penloft",
          .counts = 0,
          .tallies = 4,
          .selection = std::nullopt},
         " · held None before the key",
         "drive: find   escape empty  bar away · row away · says \"\" · search finds 0 · keyboard "
         "the penloft · count 0 · tally 4 · selection None · held None before the key"},
    };
    // The case name goes into the failure message, and EXPECT_EQ lets the later cases run.
    for (const Case& c : cases)
        EXPECT_EQ(find_and_replace::bar_line(c.label, c.state, c.suffix), c.line) << c.name;
}

}  // namespace PENLOFT_FILE_LOCAL
