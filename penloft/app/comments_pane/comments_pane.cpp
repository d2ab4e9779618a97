/*
 * Keeps a sorted list of the document's comments and the small state around it: which one is open,
 * which is hovered, and the inputs for a reply or a new comment. Changes go to the document
 * through the view, and the list follows when the view reports a document change and reload runs.
 * That reload can run in the middle of a method that edits, so such methods take what they need
 * out of the members first. Reload leads into open_comment, which decides whether a reply input
 * exists.
 */
#include "penloft/app/comments_pane/comments_pane.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "penloft/app/comments_pane/texts.h"
#include "penloft/app/telemetry/counting.h"
#include "ui/window/window.h"

namespace penloft::app::comments_pane {

namespace {

using View = CommentsPane::View;
using ViewContext = ui::Context<View>;

// The "%.*s" form takes a length, because a string_view need not end with a NUL.
void report(std::string_view operation, std::string_view error) {
    std::fprintf(stderr, "comments: %.*s failed: %.*s\n", static_cast<int>(operation.size()),
                 operation.data(), static_cast<int>(error.size()), error.data());
}

ui::Entity<ui::InputState> new_input(ui::App& app, std::string placeholder) {
    return app.new_entity<ui::InputState>([&](ui::Context<ui::InputState>&) {
        ui::InputState input;
        input.set_placeholder(std::move(placeholder));
        return input;
    });
}

// The input's text trimmed; empty when it holds only white space.
std::string typed_text(const ui::Entity<ui::InputState>& input, const ui::App& app) {
    return std::string(trim_white_space(input.read(app).text()));
}

}  // namespace

CommentsPane::CommentsPane(ui::Entity<View> view)
    : author_{.name = "Writer", .kind = core::AuthorKind::Person},
      focus_(ui::FocusHandle::create()),
      view_(std::move(view)) {}

ui::Entity<CommentsPane> CommentsPane::create(ui::Entity<View> view, ui::Window& window,
                                              ui::App& app) {
    const ui::WindowId window_id = window.id();
    auto pane = app.new_entity<CommentsPane>([&](ui::Context<CommentsPane>& cx) {
        CommentsPane made(view);
        made.view_changes_ = cx.subscribe_in<canvas::document::ViewChange>(
            view, window_id,
            [](CommentsPane& self, const ui::Entity<View>&,
               const canvas::document::ViewChange& change, ui::Window& shown,
               ui::Context<CommentsPane>& pcx) {
                // Other kinds of view change leave the list alone; a reload would drop a comment
                // being written.
                if (std::holds_alternative<canvas::document::DocumentChanged>(change)) {
                    self.reload(shown, pcx);
                }
            });
        made.comment_at_caret_ = cx.subscribe_in<canvas::document::CommentAtCaretChanged>(
            view, window_id,
            [](CommentsPane& self, const ui::Entity<View>&,
               const canvas::document::CommentAtCaretChanged& changed, ui::Window& shown,
               ui::Context<CommentsPane>& pcx) { self.open_comment(changed.comment, shown, pcx); });
        return made;
    });
    // The subscriptions tell only of later changes, so the first state is fetched by hand. The
    // reload must come before open_comment, which looks the comment up in entries_.
    const std::optional<core::Ulid> at_caret = view.read(app).comment_at_caret();
    pane.update(app, [&](CommentsPane& made, ui::Context<CommentsPane>& cx) {
        made.reload(window, cx);
        made.open_comment(at_caret, window, cx);
    });
    return pane;
}

bool CommentsPane::any_resolved() const {
    return std::ranges::any_of(entries_, [](const core::AnchoredComment& entry) {
        return entry.comment.resolved.has_value();
    });
}

void CommentsPane::reload(ui::Window& window, ui::Context<CommentsPane>& cx) {
    entries_ = view_.read(cx.app()).session().comments();
    // Must run before the sort, which calls front() on `visible`; on an empty list that is
    // undefined behaviour. It also means a comment with none of its words visible has no card.
    std::erase_if(entries_,
                  [](const core::AnchoredComment& entry) { return entry.visible.empty(); });
    // The cards stand in the order of their words on the page, which the new comment's place
    // among them is found by.
    std::ranges::stable_sort(entries_, {}, [](const core::AnchoredComment& entry) {
        // The sort is stable, so comments that start at the same offset keep the order the session
        // gave them.
        return entry.visible.front().start;
    });
    // Has to come before the is_listed checks below, since they go by show_resolved_. Once the
    // last resolved comment is gone the switch falls back to off, and a comment resolved later is
    // hidden until the writer asks again.
    if (!any_resolved()) show_resolved_ = false;
    // The range held in a new comment counts offsets in the text as it was before the change, so
    // it is not carried over.
    new_comment_.reset();
    forget_unlisted_hover();
    // Opening the same comment again looks at its new state: the reply input stays if it can still
    // be answered and goes if it has been resolved. A comment that has left the list is closed.
    if (open_comment_)
        open_comment(is_listed(*open_comment_) ? open_comment_ : std::nullopt, window, cx);
    cx.notify();
}

bool CommentsPane::is_listed(const core::Ulid& comment) const {
    return std::ranges::any_of(visible_comments(), [&](const core::AnchoredComment* entry) {
        return entry->id == comment;
    });
}

void CommentsPane::forget_unlisted_hover() {
    // A card that leaves the list under the pointer never hears the pointer leave it.
    if (hovered_comment_ && !is_listed(*hovered_comment_)) hovered_comment_.reset();
}

// The pointers lead into entries_, so they hold only until the next reload; do not keep them
// across a document change.
std::vector<const core::AnchoredComment*> CommentsPane::visible_comments() const {
    std::vector<const core::AnchoredComment*> listed;
    for (const core::AnchoredComment& entry : entries_) {
        if (show_resolved_ || !entry.comment.resolved) listed.push_back(&entry);
    }
    return listed;
}

void CommentsPane::open_comment(std::optional<core::Ulid> comment, ui::Window& window,
                                ui::Context<CommentsPane>& cx) {
    open_comment_ = comment;
    // Searches all entries, not just the listed ones. A resolved comment can thus be the open one,
    // but gets no reply input.
    const auto entry = std::ranges::find_if(entries_, [&](const core::AnchoredComment& listed) {
        return comment && listed.id == *comment;
    });
    const bool answerable = entry != entries_.end() && !entry->comment.resolved;
    // Keeping the input keeps a half-typed reply. Without this, each reload after an edit would
    // empty it.
    if (answerable && reply_input_ && reply_input_->comment == *comment) {
        cx.notify();
        return;
    }
    // Asked before the reset, while the input and its focus handle are still there.
    const bool had_focus =
        reply_input_ &&
        reply_input_->input.read(cx.app()).focus_handle().is_focused(window.focus());
    reply_input_.reset();
    if (answerable) {
        auto input = new_input(cx.app(), "Reply");
        ui::Subscription entered = cx.subscribe_in<ui::InputEntered>(
            input, window.id(),
            [](CommentsPane& self, const ui::Entity<ui::InputState>&, const ui::InputEntered&,
               ui::Window& shown, ui::Context<CommentsPane>& pcx) { self.reply(shown, pcx); });
        // The subscription is stored beside its input, so the two are replaced and dropped
        // together.
        reply_input_ = ReplyInput{std::move(input), *comment, std::move(entered)};
    }
    // The keyboard goes to the pane itself, since the input that had it is no longer shown.
    if (had_focus) focus_.focus(window.focus());
    cx.notify();
}

bool CommentsPane::begin_new_comment(ui::Window& window, ui::Context<CommentsPane>& cx) {
    const auto& selection = view_.read(cx.app()).session().selection();
    // A caret without a range has anchor equal to head and counts as no selection.
    if (!selection || selection->anchor == selection->head) return false;
    auto input = new_input(cx.app(), "Comment");
    ui::Subscription entered = cx.subscribe_in<ui::InputEntered>(
        input, window.id(),
        [](CommentsPane& self, const ui::Entity<ui::InputState>&, const ui::InputEntered&,
           ui::Window& shown, ui::Context<CommentsPane>& pcx) { self.add_comment(shown, pcx); });
    input.read(cx.app()).focus_handle().focus(window.focus());
    // A selection made backwards has its head before its anchor: anchor 20 and head 12 give the
    // range 12 to 20. The assignment also replaces an unfinished comment from an earlier call.
    new_comment_ = NewComment{std::move(input), std::min(selection->anchor, selection->head),
                              std::max(selection->anchor, selection->head), std::move(entered)};
    cx.notify();
    return true;
}

void CommentsPane::add_comment(ui::Window& window, ui::Context<CommentsPane>& cx) {
    if (!new_comment_) return;
    // The slot leaves the member before the document is changed, because the reload that follows a
    // change resets new_comment_. The local keeps the input and the range alive until the method
    // ends.
    const NewComment slot = std::move(*new_comment_);
    new_comment_.reset();
    std::string body = typed_text(slot.input, cx.app());
    // Blank text adds nothing, yet the input still closes and the keyboard returns to the
    // document.
    if (!body.empty()) {
        const auto added = view_.update(cx.app(), [&](View& view, ViewContext& vcx) {
            return view.comment_range(slot.anchor_start, slot.anchor_end, author_, std::move(body),
                                      vcx);
        });
        if (added) {
            telemetry::count_event(cx.app(), telemetry::TelemetryEvent::CommentAdded);
        } else {
            report("add", added.error().message());
        }
    }
    focus_document(window, cx.app());
    cx.notify();
}

// Unlike add_comment, this keeps its input: blank text changes nothing, and after a failure the
// typed reply is still there, as only a copy was sent.
void CommentsPane::reply(ui::Window&, ui::Context<CommentsPane>& cx) {
    if (!reply_input_) return;
    std::string body = typed_text(reply_input_->input, cx.app());
    if (body.empty()) return;
    // Copied, since the reload may replace or drop reply_input_ before the check at the end.
    const core::Ulid comment = reply_input_->comment;
    const auto replied = view_.update(cx.app(), [&](View& view, ViewContext& vcx) {
        auto done = view.session().reply(comment, author_, std::move(body));
        // The session is changed directly here, so the view has to be told to refresh; a failed
        // reply leaves it as it was.
        if (done) view.refresh(vcx);
        return done;
    });
    if (!replied) {
        report("reply", replied.error().message());
        return;
    }
    // The reload the refresh brings may have replaced the input; empty whichever answers now.
    if (reply_input_ && reply_input_->comment == comment) {
        reply_input_->input.update(cx.app(),
                                   [](ui::InputState& input, ui::Context<ui::InputState>& icx) {
                                       input.set_text("", icx);
                                   });
    }
}

void CommentsPane::resolve(const core::Ulid& comment, ui::Context<CommentsPane>& cx) {
    const auto resolved = view_.update(cx.app(), [&](View& view, ViewContext& vcx) {
        auto done = view.session().resolve_comment(comment, author_);
        // The result has two layers: the outer one tells of failure, the inner one whether
        // anything changed. A call that succeeds without a change brings no refresh and no report.
        // The pane's own list is not touched here; it follows by the reload.
        if (done && *done) view.refresh(vcx);
        return done;
    });
    if (!resolved) report("resolve", resolved.error().message());
}

void CommentsPane::reopen(const core::Ulid& comment, ui::Context<CommentsPane>& cx) {
    const auto reopened = view_.update(cx.app(), [&](View& view, ViewContext& vcx) {
        auto done = view.session().reopen_comment(comment);
        // The same two-layer test as in resolve.
        if (done && *done) view.refresh(vcx);
        return done;
    });
    if (!reopened) report("reopen", reopened.error().message());
}

void CommentsPane::set_show_resolved(bool on, ui::Context<CommentsPane>& cx) {
    // Asking to show resolved comments when there are none leaves the switch off.
    show_resolved_ = on && any_resolved();
    // Hiding the resolved comments can take away the card under the pointer.
    forget_unlisted_hover();
    cx.notify();
}

void CommentsPane::set_hovered(const core::Ulid& comment, bool hovered,
                               ui::Context<CommentsPane>& cx) {
    if (hovered && hovered_comment_ != comment) {
        hovered_comment_ = comment;
        cx.notify();
    } else if (!hovered && hovered_comment_ == comment) {
        // A leave counts only for the card now hovered. If the pointer goes from A to B and B's
        // enter comes first, A's late leave does not clear B.
        hovered_comment_.reset();
        cx.notify();
    }
}

void CommentsPane::select_comment(const core::Ulid& comment, ui::Window& window,
                                  ui::Context<CommentsPane>& cx) {
    // Opened here directly, without waiting for the view to report it. Should the pin bring such a
    // report, the second open finds the same comment and keeps its reply input.
    open_comment(comment, window, cx);
    view_.update(cx.app(), [&](View& view, ViewContext& vcx) { view.pin_comment(comment, vcx); });
}

bool CommentsPane::cancel_new_comment(ui::Window& window, ui::Context<CommentsPane>& cx) {
    if (!new_comment_) return false;
    new_comment_.reset();
    focus_document(window, cx.app());
    cx.notify();
    return true;
}

void CommentsPane::focus(ui::Window& window, ui::Context<CommentsPane>& cx) {
    focus_.focus(window.focus());
    cx.notify();
}

void CommentsPane::focus_document(ui::Window& window, ui::App& app) const {
    // Moves only the keyboard focus; the pane's state stays as it is, so callers notify for
    // themselves.
    view_.read(app).focus_handle().focus(window.focus());
}

}  // namespace penloft::app::comments_pane
