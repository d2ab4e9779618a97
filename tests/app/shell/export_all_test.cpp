// The window's Export All pane: shown with the document's title as its name, its export run at
// the window's history step with the summary as a good notice, and its Hide and Toggle.
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "penloft/app/actions/actions.h"
#include "penloft/app/export_pane/export_pane.h"
#include "penloft/core/history/version_code.h"
#include "shell_fixture.h"
#include "tests/app/support/temp_folder.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using export_pane::ExportPane;

class ExportAllTest : public ShellTest {
protected:
    // Runs `f` inside an update of the pane, which hands it the pane to change and its context;
    // pane_of below is for reading only.
    void pane_act(const shell::DocumentWindow& entry, auto f) {
        shell_of(entry).export_pane().update(app(), [&](ExportPane& pane, auto& cx) { f(pane, cx); });
    }
    // Runs the loop until `done`, for at most ten seconds: the jobs write on other threads.
    void run_until(const std::function<bool()>& done) {
        // 2000 turns with a sleep of 5 ms make the ten seconds, the time spent in run_events not
        // counted. `done` is asked before each turn, so a condition that already holds costs no
        // wait.
        for (int i = 0; i < 2000 && !done(); ++i) {
            run_events();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(done());
    }
    const ExportPane& pane_of(const shell::DocumentWindow& entry) {
        return shell_of(entry).export_pane().read(app());
    }
    TempFolder folder;
};

TEST_F(ExportAllTest, TheWindowsExportRunsAtItsStepAndShowsTheSummary) {
    const auto entry = open_untitled();
    const std::string title = shell_of(entry).document().title();
    // The pane carries the document's title before it has been shown at all.
    EXPECT_EQ(pane_of(entry).export_name(), title);
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, auto& cx) {
        shell.show_export_pane(window, cx);
    });
    EXPECT_EQ(shell_of(entry).side_pane(), shell::SidePane::ExportAll);
    window_of(entry).draw();
    EXPECT_EQ(shell_of(entry).keyboard_holder(window_of(entry), app()), shell::KeyboardHolder::ExportAll);
    pane_act(entry, [&](ExportPane& pane, auto& cx) {
        // The folder is set before the click, so that the export goes under the test's own folder.
        pane.set_base_folder(folder.path(), cx);
        pane.export_clicked(cx);
    });
    // The click only starts the export. The notice and the file are looked at once the pane no
    // longer counts as running.
    run_until([&] { return !pane_of(entry).is_running(); });
    ASSERT_TRUE(shell_of(entry).notice());
    EXPECT_EQ(*shell_of(entry).notice(), "Exported 1 file to " + title);
    EXPECT_TRUE(shell_of(entry).notice_is_good());
    const auto step = shell_of(entry).history().current_step();
    ASSERT_NE(step, nullptr);
    // The file lies in a folder named after the title, and its own name is the title, a space and
    // the code of the current step. The code is made from the step's id with the low 16 bits of
    // `hi` dropped: a `hi` of 0x50007 would give 5. Finding the file under that name shows which
    // step was exported.
    EXPECT_TRUE(std::filesystem::exists(folder / title /
                                        (title + " " + core::versions::Code{step->id.hi >> 16, 0}.to_string() + ".md")));
}

TEST_F(ExportAllTest, ToggleHidesTheIdlePaneAndAsksARunningOneToStop) {
    const auto entry = open_untitled();
    // Settles the window after each toggle. The running case further down calls toggle_export_all
    // itself instead, because run_events here could let the export end before the toggle is tried.
    const auto toggle = [&] {
        with_shell(entry, [](shell::Shell& shell, ui::Window& window, auto& cx) {
            shell.toggle_export_all(window, cx);
        });
        run_events();
        window_of(entry).draw();
    };
    toggle();
    EXPECT_EQ(shell_of(entry).side_pane(), shell::SidePane::ExportAll);
    pane_act(entry, [&](ExportPane& pane, auto& cx) { pane.set_base_folder(folder.path(), cx); });
    // A run going: the toggle only asks it to stop, and the pane stays.
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, auto& cx) {
        // The export is started and the toggle made in one go, with no run_events between them, so
        // the toggle meets a pane that is still running.
        shell.on_export_pane_event(export_pane::ExportPaneEvent{export_pane::ExportPaneEvent::Export{}}, window, cx);
        shell.toggle_export_all(window, cx);
    });
    EXPECT_TRUE(pane_of(entry).running()->cancel_requested);
    EXPECT_EQ(shell_of(entry).side_pane(), shell::SidePane::ExportAll);
    run_until([&] { return !pane_of(entry).is_running(); });
    // The stop was asked for before the loop turned again, so the single file was not written and
    // the count stays at 0 of 1.
    EXPECT_EQ(*shell_of(entry).notice(), "Stopped after 0 of 1 files in " + shell_of(entry).document().title());
    // With the run over the pane is idle, and the same toggle now hides it and gives the keyboard
    // back to the document.
    toggle();
    EXPECT_EQ(shell_of(entry).side_pane(), shell::SidePane::Hidden);
    EXPECT_EQ(shell_of(entry).keyboard_holder(window_of(entry), app()), shell::KeyboardHolder::Document);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
