/*
 * Checks when a window builds its menus and how the application menu command acts on them. An
 * ordinary window starts with its menus built at revision 1, and a new menu state raises the
 * revision only if it differs from the one in force. A scripted window stays at revision 0 with an
 * empty list, whatever state it is given.
 */
#include <gtest/gtest.h>

#include "penloft/app/actions/actions.h"
#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using menus::MenuState;
using menus::SidePane;

// Menu 6 holds the show and hide entries. Lookups go through at(), so a missing menu or item
// throws instead of reading past the end.
std::string view_label(const shell::Shell& shell, size_t item) {
    return shell.menus().at(6).items.at(item).label;
}

TEST_F(ShellTest, AWindowBuildsItsMenusAndRebuildsThemOnlyOnAChange) {
    const auto entry = open_untitled();
    EXPECT_EQ(shell_of(entry).menus().size(), 9u);
    EXPECT_EQ(shell_of(entry).menu_revision(), 1u);
    EXPECT_EQ(view_label(shell_of(entry), 0), "Hide Outline");
    EXPECT_EQ(view_label(shell_of(entry), 6), "Show Comments");

    with_shell(entry, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>&) {
        shell.set_menu_state(MenuState{.side_pane = SidePane::Comments});
        // The second call repeats the state just set, so the revision goes from 1 to 2 and stops
        // there.
        shell.set_menu_state(MenuState{.side_pane = SidePane::Comments});
    });
    EXPECT_EQ(shell_of(entry).menu_revision(), 2u);
    EXPECT_EQ(view_label(shell_of(entry), 6), "Hide Comments");
    EXPECT_EQ(view_label(shell_of(entry), 7), "Show Export All");
}

TEST_F(ShellTest, TheApplicationMenuKeyOpensTheFirstMenuAndClosesIt) {
    const auto entry = open_untitled();
    command(OpenApplicationMenu{});
    EXPECT_EQ(shell_of(entry).open_menu(), 0u);
    command(OpenApplicationMenu{});
    EXPECT_EQ(shell_of(entry).open_menu(), std::nullopt);
}

TEST_F(ShellTest, AScriptedWindowHasNoMenusToOpen) {
    const auto entry = open_window(shared::document::OpenDocument::new_untitled(1),
                                   shell::Opening{.notice = {}, .scripted = true, .checker = {}});
    with_shell(entry, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>&) {
        // A state that differs from the default is set here to show that even a change builds
        // nothing.
        shell.set_menu_state(MenuState{.history_shown = true});
    });
    command(OpenApplicationMenu{});
    EXPECT_TRUE(shell_of(entry).menus().empty());
    EXPECT_EQ(shell_of(entry).menu_revision(), 0u);
    EXPECT_EQ(shell_of(entry).open_menu(), std::nullopt);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
