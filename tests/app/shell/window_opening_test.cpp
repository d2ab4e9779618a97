/*
 * Opens document windows through the shell fixture and reads back their place, title, notice,
 * number and edited state. A test opens its first window directly and sends the New command for
 * later ones. It then finds those in the list of open windows, where a newly opened window comes
 * last.
 */
#include "penloft/app/shell/window_opening.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using shared::document::OpenDocument;

TEST_F(ShellTest, TheFirstWindowIsCentredAndTitledForItsDocument) {
    const ui::Bounds display = platform_->primary_display_bounds();
    const ui::Bounds asked = shell::document_window_bounds(app());
    // Half of the display's spare width and height goes on each side, counted from the display's
    // own origin. On a 1920 by 1080 display at zero that gives 410 and 160. The bounds are asked
    // for while no window is open, since a later window is placed from an earlier one.
    EXPECT_EQ(asked.origin.x, display.origin.x + (display.size.width - 1100) / 2);
    EXPECT_EQ(asked.origin.y, display.origin.y + (display.size.height - 760) / 2);
    const auto first = open_untitled();
    EXPECT_EQ(window_of(first).bounds().size, (ui::Size{1100, 760}));
    EXPECT_EQ(title_of(first), "Untitled — Penloft");
    EXPECT_FALSE(window_of(first).is_edited());
    EXPECT_FALSE(shell_of(first).notice().has_value());
}

TEST_F(ShellTest, AnOpeningNoticeShowsFromTheStart) {
    const auto first = open_window(OpenDocument::new_untitled(1),
                                   shell::Opening{.notice = "could not read a.penloft: gone", .scripted = false, .checker = {}});
    EXPECT_EQ(shell_of(first).notice(), "could not read a.penloft: gone");
    // A notice given at opening counts as bad news, not as a confirmation.
    EXPECT_FALSE(shell_of(first).notice_is_good());
}

TEST_F(ShellTest, NewNumbersUntitledWindowsAndCascadesThem) {
    const auto first = open_untitled();
    command(NewPenloft{});
    auto open = shell::DocumentWindows::open(app());
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(title_of(open[1]), "Untitled 2 — Penloft");
    const ui::Point from = window_of(first).bounds().origin;
    const ui::Point to = window_of(open[1]).bounds().origin;
    EXPECT_EQ(to.x - from.x, 36);
    EXPECT_EQ(to.y - from.y, 36);

    command(NewPenloft{});
    open = shell::DocumentWindows::open(app());
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(title_of(open[2]), "Untitled 3 — Penloft");

    // Closing number 1 frees its number for the next New.
    with_shell(first, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.close_window(window, cx);
    });
    run_events();
    command(NewPenloft{});
    open = shell::DocumentWindows::open(app());
    // Three windows, less the closed one, plus the new one. The new window takes the lowest free
    // number, 1, rather than 4, and number 1 is left out of the title.
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(title_of(open[2]), "Untitled — Penloft");
}

TEST_F(ShellTest, ANamedOrEditedWindowStillHoldsItsNumberButOnlyUntitledOnesCount) {
    const auto first = open_untitled();
    type(first, "words");
    // Typing gives the document no file, so it stays untitled and keeps number 1.
    EXPECT_EQ(shell::next_untitled_number(app()), 2u);
    EXPECT_FALSE(shell_of(first).is_pristine());
    EXPECT_TRUE(shell_of(first).is_untitled());
}

TEST_F(ShellTest, AWindowOpenedFromAScriptedOneIsScriptedAndSharesTheChecker) {
    auto checker = std::make_shared<canvas::NoChecker>();
    open_window(OpenDocument::new_untitled(1),
                shell::Opening{.notice = {}, .scripted = true, .checker = checker});
    command(NewPenloft{});
    const auto open = shell::DocumentWindows::open(app());
    ASSERT_EQ(open.size(), 2u);
    EXPECT_TRUE(shell_of(open[1]).is_scripted());
    // Shared pointers compare by address, so this holds only if both windows use the very same
    // checker object.
    EXPECT_EQ(shell_of(open[1]).checker(), checker);
}

TEST_F(ShellTest, KeysTypedIntoANewWindowReachItsDocumentAndMarkItEdited) {
    const auto entry = open_untitled();
    ui::Window& window = window_of(entry);
    window.draw();
    for (const char* key : {"h", "i"}) {
        window.dispatch_input(ui::KeyDown{.key = key, .modifiers = {}, .text = key, .is_repeat = false});
    }
    run_events();
    EXPECT_EQ(text_of(shell_of(entry).document_view().read(app()).session().document()), "hi");
    EXPECT_TRUE(window.is_edited());
    EXPECT_FALSE(shell_of(entry).is_pristine());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
