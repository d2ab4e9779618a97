/*
 * Drives the pane commands of a document window and checks that the shell's state, the View menu's
 * labels and the keyboard focus move together. Comments and export share one side slot, so showing
 * one replaces the other, while the outline and history have flags of their own. The last test
 * looks at drawn frames to see the menu row and the title bar parts change places.
 */
#include <gtest/gtest.h>

#include "penloft/app/export_pane/export_pane.h"
#include "shell_fixture.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using shell::SidePane;

class PaneTogglesTest : public ShellTest {
protected:
    // The View menu's label for `prefix` ("Hide Outline" or "Show Outline").
    std::string view_entry(const shell::DocumentWindow& entry, std::string_view noun) {
        // Searches by the end of the label, so the result tells whether the entry now reads "Show"
        // or "Hide". Callers pass the noun with its leading space. Without a match the result is
        // empty, which equals none of the expected labels.
        for (const menus::Menu& menu : shell_of(entry).menus()) {
            if (menu.name != "View") continue;
            for (const menus::MenuItem& item : menu.items) {
                if (item.label.ends_with(noun)) return item.label;
            }
        }
        return {};
    }
    // Asks the window's own focus state, so this tells where typed keys go and not merely which
    // pane is visible.
    bool document_view_focused(const shell::DocumentWindow& entry) {
        return shell_of(entry).document_view().read(app()).focus_handle().is_focused(
            window_of(entry).focus());
    }
};

TEST_F(PaneTogglesTest, TheCommandsShowAndHideThePanesAndTheMenuFollows) {
    const auto entry = open_untitled();
    const shell::Shell& shell = shell_of(entry);
    EXPECT_TRUE(shell.outline_shown());
    EXPECT_EQ(view_entry(entry, " Outline"), "Hide Outline");
    command(ToggleOutline{});
    EXPECT_FALSE(shell_of(entry).outline_shown());
    EXPECT_EQ(view_entry(entry, " Outline"), "Show Outline");

    command(ToggleHistory{});
    EXPECT_TRUE(shell_of(entry).history_shown());
    EXPECT_EQ(view_entry(entry, " History"), "Hide History");
    // FocusPenloft hides the history pane and gives the document the keyboard.
    command(FocusPenloft{});
    EXPECT_FALSE(shell_of(entry).history_shown());
    EXPECT_TRUE(document_view_focused(entry));

    // One side pane at a time.
    command(FocusExportAll{});
    EXPECT_EQ(shell_of(entry).side_pane(), SidePane::ExportAll);
    command(FocusComments{});
    EXPECT_EQ(shell_of(entry).side_pane(), SidePane::Comments);
    // Toggling the pane that is on show empties the slot; it does not bring back the export pane
    // that was there before.
    command(ToggleComments{});
    EXPECT_EQ(shell_of(entry).side_pane(), SidePane::Hidden);
    // From the hidden state the first toggle shows the pane and the second hides it again.
    command(ToggleExportAll{});
    command(ToggleExportAll{});
    EXPECT_EQ(shell_of(entry).side_pane(), SidePane::Hidden);
}

TEST_F(PaneTogglesTest, ExportAllToAFormatShowsThePaneWithThatFormatChosen) {
    const auto entry = open_untitled();
    const auto chosen = [&] {
        return shell_of(entry).export_pane().read(app()).chosen_format(app());
    };
    // From the second round on the pane is already open, so the command must also change the
    // format of a pane on show.
    for (const auto format : {ExportFormat::PlainText, ExportFormat::Docx, ExportFormat::Markdown}) {
        command(ExportAll(format));
        EXPECT_EQ(shell_of(entry).side_pane(), SidePane::ExportAll);
        EXPECT_EQ(chosen(), format);
    }
}

TEST_F(PaneTogglesTest, HidingAPaneThatHeldTheKeyboardGivesItToTheDocument) {
    const auto entry = open_untitled();
    command(FocusOutline{});
    ui::Window& window = window_of(entry);
    window.draw();
    EXPECT_EQ(shell_of(entry).keyboard_holder(window, app()), shell::KeyboardHolder::Outline);
    // The outline holds the keyboard as it disappears, so the focus has to move or typed keys
    // would have no visible target.
    command(ToggleOutline{});
    EXPECT_TRUE(document_view_focused(entry));

    // With the keyboard elsewhere, hiding leaves it there.
    command(ToggleOutline{});
    command(FocusComments{});
    window.draw();
    command(ToggleOutline{});
    EXPECT_EQ(shell_of(entry).keyboard_holder(window, app()), shell::KeyboardHolder::Comments);
}

TEST_F(PaneTogglesTest, SpellingTwiceIsAsBefore) {
    const auto entry = open_untitled();
    command(ToggleSpellcheck{});
    EXPECT_FALSE(shell_of(entry).spell_checking());
    // The shell and the document view each report a spelling state, and both are checked so that
    // one cannot change without the other.
    EXPECT_FALSE(shell_of(entry).document_view().read(app()).spelling());
    command(ToggleSpellcheck{});
    EXPECT_TRUE(shell_of(entry).spell_checking());
    EXPECT_TRUE(shell_of(entry).document_view().read(app()).spelling());
}

TEST_F(PaneTogglesTest, TheMenuRowTakesThePlaceOfTheToggles) {
    const auto entry = open_untitled();
    ui::Window& window = window_of(entry);
    // Recording is switched on before the draw, since the checks below read the record of that
    // frame.
    window.record_frames(true);
    window.draw();
    EXPECT_TRUE(window.frame_record()->find("outline-toggle"));
    EXPECT_FALSE(window.frame_record()->find("application-menu-bar"));

    command(OpenApplicationMenu{});
    window.draw();
    // Taken after the second draw, so it describes the frame with the menu row open.
    const ui::FrameRecord& open = *window.frame_record();
    EXPECT_TRUE(open.holds("application-menu-bar", "menu-trigger-3"));
    EXPECT_TRUE(open.find("application-menu-button"));
    for (const char* id : {"outline-toggle", "title-bar-name", "title-bar-trailing"}) {
        EXPECT_FALSE(open.find(id)) << id;
    }
    EXPECT_EQ(shell_of(entry).open_menu(), 0u);
    with_shell(entry, [](shell::Shell& shell, ui::Window& w, ui::Context<shell::Shell>& cx) {
        // With a menu already open, hovering over another trigger moves the opening from menu 0 to
        // menu 3.
        shell.hover_menu(3, cx);
        // A late close from a menu no longer open changes nothing.
        shell.menu_closed(0, w, cx);
    });
    EXPECT_EQ(shell_of(entry).open_menu(), 3u);
    // The command closes whichever menu is open, here number 3, and not just the first one, which
    // it opens.
    command(OpenApplicationMenu{});
    EXPECT_FALSE(shell_of(entry).open_menu());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
