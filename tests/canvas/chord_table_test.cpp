/*
 * Checks how platform_keystrokes turns one written chord into the list of chords used on this
 * platform. One test walks a fixed list of rows and compares each result as a whole, order
 * included. The other passes chords that match no row and expects each back unchanged as the only
 * element.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "penloft/canvas/actions/chord_table.h"

namespace penloft::canvas::actions {
namespace PENLOFT_FILE_LOCAL {

// An empty `here` is a real expectation and differs from an unknown chord: `cmd-h` is a row and
// must give an empty list, while `escape` is no row and must come back as itself.
struct Case {
    std::string chord;
    std::vector<std::string> here;
};

// Every row of the table, as this platform reads it.
const std::vector<Case> kRows = {
    {"cmd-g", {"ctrl-g", "f3"}},
    {"cmd-shift-g", {"ctrl-shift-g", "shift-f3"}},
    {"cmd-shift-z", {"ctrl-shift-z", "ctrl-y"}},
    {"secondary-w", {"alt-f4", "secondary-w"}},
    {"alt-left", {"ctrl-left"}},
    {"alt-right", {"ctrl-right"}},
    {"alt-up", {"ctrl-up"}},
    {"alt-down", {"ctrl-down"}},
    {"alt-shift-left", {"ctrl-shift-left"}},
    {"alt-shift-right", {"ctrl-shift-right"}},
    {"alt-shift-up", {"ctrl-shift-up"}},
    {"alt-shift-down", {"ctrl-shift-down"}},
    {"cmd-up", {"ctrl-home"}},
    {"cmd-down", {"ctrl-end"}},
    {"cmd-shift-up", {"ctrl-shift-home"}},
    {"cmd-shift-down", {"ctrl-shift-end"}},
    {"alt-backspace", {"ctrl-backspace"}},
    {"alt-delete", {"ctrl-delete"}},
    {"cmd-backspace", {"ctrl-shift-backspace"}},
    {"cmd-delete", {"ctrl-shift-delete"}},
    {"cmd-alt-backspace", {"ctrl-alt-backspace"}},
    {"ctrl-cmd-0", {"ctrl-alt-0"}},
    {"ctrl-cmd-1", {"ctrl-alt-1"}},
    {"ctrl-cmd-2", {"ctrl-alt-2"}},
    {"ctrl-cmd-3", {"ctrl-alt-3"}},
    {"ctrl-cmd-4", {"ctrl-alt-4"}},
    {"ctrl-cmd-5", {"ctrl-alt-5"}},
    {"ctrl-cmd-6", {"ctrl-alt-6"}},
    {"ctrl-cmd-[", {"ctrl-alt-["}},
    {"ctrl-cmd-]", {"ctrl-alt-]"}},
    {"ctrl-cmd-s", {"ctrl-alt-s"}},
    {"ctrl-cmd-c", {"ctrl-alt-c"}},
    {"cmd-alt-k", {"ctrl-alt-k"}},
    {"cmd-alt-shift-k", {"ctrl-alt-shift-k"}},
    {"cmd-alt-shift-e", {"ctrl-alt-shift-e"}},
    {"cmd-alt-f", {"ctrl-h"}},
    {"ctrl-space", {"ctrl-space"}},
    {"cmd-h", {}},
    {"alt-cmd-h", {}},
    {"alt-escape", {}},
    {"cmd-left", {}},
    {"cmd-right", {}},
    {"cmd-shift-left", {}},
    {"cmd-shift-right", {}},
    {"ctrl-a", {}},
    {"ctrl-b", {}},
    {"ctrl-d", {}},
    {"ctrl-e", {}},
    {"ctrl-f", {}},
    {"ctrl-h", {}},
    {"ctrl-k", {}},
    {"ctrl-n", {}},
    {"ctrl-p", {}},
};

TEST(ChordTableTest, GivesEveryRowItsChordsInOrder) {
    // Indexed by how many chords a row expects, so the three slots cover 0, 1 and 2; a row with
    // three chords needs a larger array.
    size_t by_count[3] = {};
    for (const Case& row : kRows) {
        EXPECT_EQ(platform_keystrokes(row.chord), row.here) << row.chord;
        ++by_count[row.here.size()];
    }
    // The totals guard the list itself: 4 + 33 + 16 = 53. Adding, dropping or emptying a row in
    // kRows means changing the matching number here as well.
    EXPECT_EQ(kRows.size(), 53u);
    EXPECT_EQ(by_count[2], 4u);
    EXPECT_EQ(by_count[1], 33u);
    EXPECT_EQ(by_count[0], 16u);
}

TEST(ChordTableTest, LeavesChordsThatAreNoRowAsWritten) {
    // Matched whole and as written: capitals, a trailing blank or another modifier order is no row.
    for (const std::string chord :
         {"CMD-G", "cmd-g ", "cmd-alt-h", "h-cmd", "secondary-s", "left", "f10", "escape", "cmd-b",
          "shift-left", "ctrl-alt-up", "", "alt-shift-left-x"}) {
        // A list of exactly one element, so a chord that was dropped, trimmed, lowercased or
        // joined by a second one fails.
        EXPECT_EQ(platform_keystrokes(chord), std::vector<std::string>{chord}) << chord;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::actions
