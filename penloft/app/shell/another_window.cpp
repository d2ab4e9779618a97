// OpenAnotherWindow: a further window on the document of this one. It is built from a snapshot
// of this window's engine document rather than from the file, so it starts with everything this
// window holds, saved or not, and joins this window's exchange to stay in step with it.
#include <utility>

#include "penloft/app/sharing/exchange.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/core/storage/save.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::app::shell {

namespace {

constexpr std::string_view kCouldNotOpen = "could not open another window on this penloft";

}  // namespace

// Builds a second session from a snapshot of the first, then a window around it. Each of the three
// steps that can fail reports a problem and returns.
void Shell::open_another_window(ui::Context<Shell>& cx) {
    // Comes before the session is read: whatever this changed in it after the snapshot would be
    // missing from the new window.
    pull_session_steps(cx.app());
    const core::Session& session = view_->read(cx.app()).session();
    const vorn::VornDoc& engine = session.peer().doc();
    auto snapshot = core::storage::export_snapshot(engine);
    if (!snapshot) {
        report_problem(std::string(kCouldNotOpen), cx);
        return;
    }
    const uint64_t caret = session.caret_offset(*session.projection());
    // The snapshot and the frontiers must describe the same state of engine, so no edit may come
    // between taking the one and the other.
    auto opened_session = core::Session::open(*snapshot, vorn::detached_state_frontiers(engine),
                                              caret, std::nullopt);
    if (!opened_session) {
        report_problem(std::string(kCouldNotOpen) + ": " + opened_session.error().message(), cx);
        return;
    }
    // The callback moves opened_session out through a reference, so it must run at most once and
    // before this function returns.
    auto opened = open_shell_window(
        cx.app(), scripted_, [&](ui::Window& window, ui::Context<Shell>& scx) {
            return Shell::join(document_.for_another_window(), std::move(*opened_session),
                               history_, *exchange_,
                               Opening{.notice = {},
                                       .scripted = scripted_,
                                       .checker = checker_,
                                       .recovery_base = keeper_.base()},
                               window, scx);
        });
    if (!opened) {
        report_problem(std::string(kCouldNotOpen), cx);
        return;
    }
    notice_.reset();
    cx.notify();
}

// Tells the other windows on this document about a save made here. They are recognised by the id
// of their exchange, which a window made by open_another_window has in common with this one.
void Shell::share_save(ui::Context<Shell>& cx) {
    for (const DocumentWindow& other : DocumentWindows::open(cx.app())) {
        if (other.shell == cx.entity()) continue;
        if (other.shell.read(cx.app()).exchange_->id() != exchange_->id()) continue;
        (void)cx.app().update_window(other.window, [&](ui::Window& window, ui::App& app) {
            // follow_save needs the other shell's own window, hence the update_window around this
            // update.
            other.shell.update(app, [&](Shell& shell, ui::Context<Shell>& scx) {
                shell.follow_save(document_.for_another_window(), window, scx);
                shell.recovery_after_save(keeper_.base());
            });
        });
    }
}

// Picks windows as share_save does, but take_history needs no window, so updating the shell is
// enough.
void Shell::hand_history_on(ui::Context<Shell>& cx) {
    for (const DocumentWindow& other : DocumentWindows::open(cx.app())) {
        if (other.shell == cx.entity()) continue;
        if (other.shell.read(cx.app()).exchange_->id() != exchange_->id()) continue;
        (void)other.shell.update(cx.app(), [&](Shell& shell, ui::Context<Shell>& scx) {
            shell.take_history(history_, scx);
        });
    }
}

void Shell::take_history(const core::History& handed, ui::Context<Shell>& cx) {
    // Merges instead of replacing, since this window may hold history of its own.
    history_.merge(handed);
    if (history_shown_) push_history(cx);
    cx.notify();
}

void Shell::follow_save(shared::document::OpenDocument saved, ui::Window& window,
                        ui::Context<Shell>& cx) {
    document_ = std::move(saved);
    // An earlier failed save no longer matters once another window has saved the document.
    save_error_.reset();
    refresh_after_change(window, cx.app());
    cx.notify();
}

}  // namespace penloft::app::shell
