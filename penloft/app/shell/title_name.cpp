// The document's name in the title bar as a handle: dragging it moves the window, a single click
// asks for Rename once a double click can no longer come.
#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/checkpoints.h"
#include "penloft/app/shell/shell.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

ui::Task<void> rename_after(ui::Task<void> wait, ui::AsyncApp cx, ui::WindowId window) {
    co_await std::move(wait);
    if (!cx.is_alive()) co_return;
    (void)cx.update_window(window, [](ui::Window& shown, ui::App&) {
        shown.dispatch_action(Rename{});
    });
}

}  // namespace

void Shell::on_title_press(int click_count, ui::Context<Shell>&) {
    if (click_count <= 1) {
        title_press_ = TitlePress::Pressed;
        return;
    }
    // A double click never renames.
    title_press_ = TitlePress::Idle;
    pending_rename_ = {};
}

void Shell::on_title_move(ui::Window& window, ui::Context<Shell>&) {
    if (title_press_ != TitlePress::Pressed) return;
    title_press_ = TitlePress::Dragging;
    window.start_move();
}

void Shell::on_title_release(ui::Window& window, ui::Context<Shell>& cx) {
    const TitlePress press = title_press_;
    title_press_ = TitlePress::Idle;
    if (press != TitlePress::Pressed) return;
    const ui::Platform* platform = cx.app().platform();
    const std::chrono::milliseconds interval =
        platform ? platform->double_click_interval() : std::chrono::milliseconds(400);
    ui::Task<void> wait = cx.app().has_global<PauseTimer>()
                              ? cx.app().global<PauseTimer>().wait(interval)
                              : cx.app().foreground().timer(interval);
    // A later click replaces the wait, so the name opens one interval after the last click.
    pending_rename_ = cx.app().foreground().spawn(
        rename_after(std::move(wait), cx.app().to_async(), window.id()));
}

}  // namespace penloft::app::shell
