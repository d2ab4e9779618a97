/*
 * Checks the link between a window's history and the history pane beside it, in both directions.
 * The window pushes its steps to the pane while the pane shows, and a name typed in the pane lands
 * on the checkpoint in the window's own history and comes back to the pane. The tests therefore
 * compare two holders of the same history: the shell's, and the view the pane was last given.
 */
#include <gtest/gtest.h>

#include "penloft/app/history_pane/history_pane.h"
#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using history_pane::HistoryPane;

class HistoryPaneLinkTest : public ShellTest {
protected:
    const HistoryPane& pane(const shell::DocumentWindow& entry) {
        return shell_of(entry).history_pane().read(app());
    }
    // Counts the steps in the view the pane holds, not in the window's history, by adding up the
    // lists of its paths. A pane that has been given no history counts as 0.
    size_t steps_shown(const shell::DocumentWindow& entry) {
        const auto& view = pane(entry).history();
        if (!view) return 0;
        size_t steps = 0;
        for (const auto& [path, list] : view->steps_by_path)
            steps += list.size();
        return steps;
    }
};

TEST_F(HistoryPaneLinkTest, ThePaneFollowsTheWindowsHistoryWhileItShows) {
    const auto entry = open_untitled();
    ui::Window& window = window_of(entry);
    with_shell(entry, [](shell::Shell& shell, ui::Window& w, auto& cx) { shell.show_history(w, cx); });
    window.draw();
    EXPECT_EQ(steps_shown(entry), 1U) << "the untitled document's first step";
    EXPECT_EQ(shell_of(entry).keyboard_holder(window, app()), shell::KeyboardHolder::History);

    type(entry, "Words.");
    run_events();
    EXPECT_EQ(steps_shown(entry), 2U) << "each change of version is pushed";
    window.draw();
    window.draw();
    EXPECT_TRUE(pane(entry).map_snapshot().drawn);
    EXPECT_FALSE(pane(entry).map_snapshot().rings.empty());

    // The pane is hidden before the typing. The document moves on but the pane's count stays at 2,
    // which shows that nothing was pushed to it.
    with_shell(entry, [](shell::Shell& shell, ui::Window& w, auto& cx) { shell.hide_history(w, cx); });
    type(entry, " More.");
    run_events();
    EXPECT_EQ(steps_shown(entry), 2U) << "a hidden pane's map is not rebuilt";
}

TEST_F(HistoryPaneLinkTest, NamingThroughThePaneNamesTheWindowsCheckpoint) {
    const auto entry = open_untitled();
    ui::Window& window = window_of(entry);
    with_shell(entry, [](shell::Shell& shell, ui::Window& w, auto& cx) { shell.show_history(w, cx); });
    window.draw();
    window.draw();
    // The id is kept by value, to find the same step again after the naming has changed the
    // history.
    const auto first = shell_of(entry).history().steps().front().id;
    const auto pane_entity = shell_of(entry).history_pane();
    pane_entity.update(app(), [&](HistoryPane& p, auto& cx) { p.open_menu({0, 0}, window, cx); });
    // Naming is started from the opened menu, and from then on naming() holds the input that the
    // name is typed into.
    pane_entity.update(app(), [&](HistoryPane& p, auto& cx) { p.name_this_checkpoint(window, cx); });
    ASSERT_TRUE(pane(entry).naming());
    const auto input = pane(entry).naming()->input;
    // The spaces around the name are there on purpose: Enter takes the name as "Opening", without
    // them.
    input.update(app(), [](ui::InputState& state, auto& cx) { state.set_text(" Opening ", cx); });
    input.update(app(), [](ui::InputState& state, auto& cx) { state.enter(cx); });
    run_events();
    // The step and its checkpoint are both checked before the name is read, as either may be
    // missing.
    const core::Step* named = shell_of(entry).history().find_step(first);
    ASSERT_TRUE(named && named->checkpoint);
    EXPECT_EQ(named->checkpoint->name, "Opening");
    // The window's history having the name is not enough; the pane's own view must show it as
    // well.
    const auto& view = pane(entry).history();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->checkpoints.at(first).step.checkpoint->name, "Opening") << "pushed again";
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
