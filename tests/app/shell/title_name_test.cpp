/*
 * Checks when a press on the window's title asks for a rename. The tests call the shell's title
 * handlers directly with a click count, then move the fixture's clock by hand around the
 * platform's double-click interval. Between those steps they read the shell's press state, and at
 * the end a counter of Rename actions tells what came of the clicks. Order matters: a release
 * starts the wait, and only the clock can end it in a rename.
 */
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using Press = shell::Shell::TitlePress;

class TitleNameTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        app().on_action<Rename>([this](const Rename&, ui::DispatchContext& dispatch) {
            // The listener is called in more than one dispatch phase, so counting Bubble alone
            // makes one action add one.
            if (dispatch.phase() == ui::DispatchPhase::Bubble) ++renames;
        });
    }
    template <class F>
    void on_shell(const shell::DocumentWindow& entry, F f) {
        with_shell(entry, [&](shell::Shell& shell, ui::Window& window,
                              ui::Context<shell::Shell>& cx) { f(shell, window, cx); });
        run_events();
    }
    std::chrono::milliseconds double_click() { return platform_->double_click_interval(); }

    int renames = 0;
};

TEST_F(TitleNameTest, AClickAsksForRenameOnceNoSecondClickCanCome) {
    const auto entry = open_untitled();
    on_shell(entry, [](shell::Shell& s, ui::Window& w, ui::Context<shell::Shell>& cx) {
        s.on_title_press(1, cx);
        s.on_title_release(w, cx);
    });
    EXPECT_EQ(shell_of(entry).title_press(), Press::Idle);
    // One millisecond short of the interval a second click could still come; the next millisecond
    // reaches it exactly and the rename is asked for.
    advance_clock(double_click() - std::chrono::milliseconds(1));
    EXPECT_EQ(renames, 0);
    advance_clock(std::chrono::milliseconds(1));
    EXPECT_EQ(renames, 1);
}

TEST_F(TitleNameTest, ADoubleClickOrADragNeverRenames) {
    const auto entry = open_untitled();
    on_shell(entry, [](shell::Shell& s, ui::Window& w, ui::Context<shell::Shell>& cx) {
        s.on_title_press(1, cx);
        s.on_title_release(w, cx);
        // The second press of a double click drops the wait.
        s.on_title_press(2, cx);
        s.on_title_release(w, cx);
    });
    on_shell(entry, [](shell::Shell& s, ui::Window& w, ui::Context<shell::Shell>& cx) {
        s.on_title_press(1, cx);
        s.on_title_move(w, cx);
        EXPECT_EQ(s.title_press(), Press::Dragging);
        s.on_title_release(w, cx);
        // A release elsewhere disarms a press.
        s.on_title_press(1, cx);
        s.on_release_outside();
        s.on_title_move(w, cx);
        EXPECT_EQ(s.title_press(), Press::Idle);
    });
    // Twice the interval outlasts a wait left over from either sequence above.
    advance_clock(double_click() * 2);
    EXPECT_EQ(renames, 0);
}

TEST_F(TitleNameTest, ALaterClickRestartsTheWait) {
    const auto entry = open_untitled();
    const auto click = [&] {
        on_shell(entry, [](shell::Shell& s, ui::Window& w, ui::Context<shell::Shell>& cx) {
            s.on_title_press(1, cx);
            s.on_title_release(w, cx);
        });
    };
    click();
    advance_clock(double_click() / 2);
    click();
    // With an interval of 400 ms, the first click would come due at 400 and the second, made at
    // 200, at 600. The clock stands at 401 here and at 601 after the last advance, so a count of
    // one also shows that the first wait was replaced. The extra millisecond makes up for the
    // halving of an odd interval.
    advance_clock(double_click() / 2 + std::chrono::milliseconds(1));
    EXPECT_EQ(renames, 0);
    advance_clock(double_click() / 2);
    EXPECT_EQ(renames, 1);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
