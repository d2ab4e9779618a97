/*
 * Checks which keystrokes a written chord stands for on this platform: one, several or none.
 */
#include <gtest/gtest.h>

#include "penloft/app/startup/chord_table.h"

namespace penloft::app::startup {
namespace PENLOFT_FILE_LOCAL {

TEST(ChordTableTest, GivesEachChordItsFormsHere) {
    struct Case {
        std::string_view chord;
        std::vector<std::string> here;
    };
    // Cmd turns into ctrl, but beside ctrl it turns into alt, so "ctrl-cmd-3" gives "ctrl-alt-3".
    // An empty list means the chord has no form here.
    const Case cases[] = {
        {"alt-left", {"ctrl-left"}},
        {"cmd-shift-z", {"ctrl-shift-z", "ctrl-y"}},
        {"ctrl-cmd-3", {"ctrl-alt-3"}},
        {"ctrl-cmd-]", {"ctrl-alt-]"}},
        {"ctrl-space", {"ctrl-space"}},
        {"cmd-left", {}},
        {"ctrl-a", {}},
        {"secondary-shift-e", {"secondary-shift-e"}},
        {"shift-left", {"shift-left"}},
        {"ctrl-alt-up", {"ctrl-alt-up"}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform_keystrokes(c.chord), c.here) << c.chord;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::startup
