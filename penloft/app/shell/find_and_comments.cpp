// The window's find bar and comments pane: plugging them into their slots, and the handlers of
// the find and comment commands.
#include <string>

#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/shell.h"
#include "penloft/canvas/actions/actions.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// A listener that runs `run(Shell&, Window&, Context<Shell>&)` as an update of the Shell.
template <class A, class F>
auto on_shell(const ui::Entity<Shell>& shell, F run) {
    // The returned listener owns copies of the Shell handle and of `run`, since it is called long
    // after on_shell has returned. The action's value is ignored, so this suits only actions that
    // carry no data.
    return [shell, run](const A&, ui::Window& window, ui::App& app) {
        shell.update(app, [&](Shell& shown, ui::Context<Shell>& cx) { run(shown, window, cx); });
    };
}

}  // namespace

// Fills the find bar's and the comments pane's slots. It may run again for a new document view:
// the find bar and its subscription are made once and kept, while the comments pane is made anew
// each time.
void Shell::plug_find_and_comments(ui::Window& window, ui::Context<Shell>& cx) {
    if (!find_) {
        find_ = find_bar::make_window_find(cx.app());
        find_events_ = cx.subscribe_in<find_bar::FindBarEvent>(
            find_->bar, window.id(),
            [](Shell& shell, const ui::Entity<find_bar::FindBar>&,
               const find_bar::FindBarEvent& event, ui::Window& shown, ui::Context<Shell>& scx) {
                // The view is taken from the Shell when the event comes, not captured, so the one
                // subscription also serves a view that was replaced later. The window is redrawn
                // only when carry_out returns true.
                if (find_bar::carry_out(*shell.find_, *shell.view_, event, shown, scx.app())) {
                    scx.notify();
                }
            });
        panes_.find_bar = {.view = [bar = find_->bar] { return ui::AnyElement(bar); },
                           .focus = find_->bar.read(cx.app()).focus_handle()};
    }
    // A new document view (another document opened in place) gets a pane of its own.
    comments_ = comments_pane::CommentsPane::create(*view_, window, cx.app());
    // The slot is replaced along with the pane, as its closure and focus handle belong to one
    // particular pane.
    panes_.comments = {.view = [pane = *comments_] { return ui::AnyElement(pane); },
                       .focus = comments_->read(cx.app()).focus_handle()};
}

void Shell::open_find(bool find_only, ui::Window& window, ui::Context<Shell>& cx) {
    find_bar::open_find_bar(*find_, *view_, find_only, window, cx.app());
    cx.notify();
}

void Shell::find_step(bool forward, ui::Context<Shell>& cx) {
    // A returned text becomes the window's notice; without one, the notice of an earlier step or
    // problem is cleared.
    if (const auto said = find_bar::find_step(*find_, *view_, forward, cx.app())) {
        notice_ = std::string(*said);
    } else {
        notice_.reset();
    }
    // Not being marked as good, the text stays up when the document changes, until another notice
    // or a clearing replaces it.
    notice_is_good_ = false;
    cx.notify();
}

void Shell::use_selection_for_find(ui::Context<Shell>& cx) {
    find_bar::use_selection_for_find(*find_, *view_, cx.app());
}

// Returns whether a comment was begun, which decides if the action travels on. Nothing is shown or
// changed when the window is reading an older version or has no selection.
bool Shell::add_comment(ui::Window& window, ui::Context<Shell>& cx) {
    // No comment is made on the past.
    if (reading_ || !view_->read(cx.app()).has_selection()) return false;
    // The pane is brought up before the comment is begun in it.
    show_comments(cx);
    return comments_->update(cx.app(), [&](comments_pane::CommentsPane& pane,
                                           ui::Context<comments_pane::CommentsPane>& pcx) {
        return pane.begin_new_comment(window, pcx);
    });
}

ui::Div Shell::listen_for_find_and_comments(ui::Div root, ui::Context<Shell>& cx) {
    // Each listener below holds this handle and enters the Shell through an update of its own when
    // its action arrives.
    const ui::Entity<Shell> self = cx.entity();
    return std::move(root)
        .on_action<Find>(on_shell<Find>(
            self, [](Shell& shell, ui::Window& w, auto& scx) { shell.open_find(true, w, scx); }))
        .on_action<FindAndReplace>(on_shell<FindAndReplace>(
            self, [](Shell& shell, ui::Window& w, auto& scx) { shell.open_find(false, w, scx); }))
        .on_action<FindNext>(on_shell<FindNext>(
            self, [](Shell& shell, ui::Window&, auto& scx) { shell.find_step(true, scx); }))
        .on_action<FindPrevious>(on_shell<FindPrevious>(
            self, [](Shell& shell, ui::Window&, auto& scx) { shell.find_step(false, scx); }))
        .on_action<UseSelectionForFind>(on_shell<UseSelectionForFind>(
            self, [](Shell& shell, ui::Window&, auto& scx) { shell.use_selection_for_find(scx); }))
        .on_action<canvas::actions::AddComment>([self](const canvas::actions::AddComment&,
                                                       ui::DispatchContext& dispatch,
                                                       ui::Window& window, ui::App& app) {
            const bool started = self.update(app, [&](Shell& shell, ui::Context<Shell>& scx) {
                return shell.add_comment(window, scx);
            });
            // An AddComment that began nothing is passed on, so another handler can still answer
            // it; one that did ends here.
            if (!started) dispatch.propagate();
        });
}

}  // namespace penloft::app::shell
