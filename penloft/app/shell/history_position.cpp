// The window's history copy kept in step with the session, and the pause after the last change.
#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "penloft/app/shell/checkpoints.h"
#include "penloft/app/shell/shell.h"

namespace penloft::app::shell {

namespace {

ui::Task<void> pause_then_checkpoint(ui::WeakEntity<Shell> self, ui::AsyncApp cx,
                                     ui::Task<void> wait, std::function<void(Shell&)> taken) {
    co_await std::move(wait);
    (void)self.update(cx.app(), [&](Shell& shell, ui::Context<Shell>& scx) {
        if (shell.sync_history(scx)) shell.resave(scx);
        (void)shell.make_recovery_durable(scx);
        taken(shell);
    });
}

// Emphasis, strong, underline, deleted over the selection or at the caret; bulleted list,
// numbered list at the caret.
std::array<bool, 6> caret_format(const core::Session& session) {
    const auto& selection = session.selection();
    const std::vector<core::Mark> marks = selection && selection->anchor != selection->head
                                              ? session.marks_over_selection()
                                              : session.marks_at_caret();
    const auto has = [&](core::Mark mark) { return std::ranges::find(marks, mark) != marks.end(); };
    const std::optional<core::MarkerKind> list = session.list_at_caret();
    return {has(core::Mark::Emphasis), has(core::Mark::Strong), has(core::Mark::Underline),
            has(core::Mark::Deleted),  list && !list->ordered,  list && list->ordered};
}

}  // namespace

void Shell::pull_session_steps(ui::App& app) {
    view_->update(app, [&](canvas::document::DocumentView& view, auto&) {
        view.session().write_steps(history_);
    });
}

std::optional<core::Step> Shell::sync_history(ui::Context<Shell>& cx) {
    pull_session_steps(cx.app());
    auto marked = history_.ensure_step(view_->read(cx.app()).session().peer().doc());
    if (marked) {
        if (history_shown_) push_history(cx);
        cx.notify();
    }
    return marked;
}

void Shell::document_changed(ui::Window& window, ui::Context<Shell>& cx) {
    refresh_after_change(window, cx.app());
    find_bar::sync_find_status(*find_, *view_, cx.app());
    menus::MenuState menu_state = menu_state_;
    menu_state.caret_format = caret_format(view_->read(cx.app()).session());
    set_menu_state(menu_state);
    vorn::Frontiers version = view_->read(cx.app()).session().peer().doc().state_frontiers();
    if (seen_version_ == version) return;
    seen_version_ = std::move(version);
    // A success stays up only until the document next changes; a problem stays until replaced.
    if (notice_is_good_) {
        notice_.reset();
        notice_is_good_ = false;
    }
    pull_session_steps(cx.app());
    if (history_shown_) push_history(cx);
    relay_change(cx);
    // Until the first frame is up, the keep that follows it stands for this one.
    if (!keep_after_frame_) (void)keep_for_recovery(cx);
    start_pause(cx);
    cx.notify();
}

void Shell::start_pause(ui::Context<Shell>& cx) {
    auto checkpoint_after = [&cx](std::chrono::nanoseconds delay,
                                  std::function<void(Shell&)> taken) {
        ui::Task<void> wait = cx.app().has_global<PauseTimer>()
                                  ? cx.app().global<PauseTimer>().wait(delay)
                                  : cx.app().foreground().timer(delay);
        return cx.spawn([wait = std::move(wait), taken = std::move(taken)](
                            ui::WeakEntity<Shell> self, ui::AsyncApp acx) mutable {
            return pause_then_checkpoint(std::move(self), acx, std::move(wait), std::move(taken));
        });
    };
    // Replacing the handle cancels the wait of the change before. The pause's checkpoint ends
    // the longest wait too: left running, it would cut the next change's pause short, and wake
    // a window at rest.
    pause_task_ = checkpoint_after(pause_, [](Shell& shell) { shell.longest_wait_task_ = {}; });
    if (!longest_wait_task_ || longest_wait_task_.is_ready())
        longest_wait_task_ = checkpoint_after(kLongestWait, [](Shell&) {});
}

}  // namespace penloft::app::shell
