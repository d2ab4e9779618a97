// CommentsPane: the side pane of a document window that lists the document's comments, lets the
// writer write a new one on the selected words, reply, resolve and reopen, and shows or hides
// the resolved ones. It owns no document data: it reads the comments through the window's
// document view and changes them only through it, each change one history step, and reloads
// after every change the view reports. Everything it writes is by "Writer", a person. One per
// window, living as long as it. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "penloft/canvas/document/document_view.h"
#include "penloft/core/session/anchored_comment.h"
#include "ui/core/app.h"
#include "ui/element/element.h"
#include "ui/kit/input_state.h"

namespace ui {
class Window;
}

namespace penloft::app::comments_pane {

inline constexpr const char* kKeyContext = "CommentsPane";

class CommentsPane {
public:
    using View = canvas::document::DocumentView;

    // The reply input of the open comment, and the comment it answers.
    struct ReplyInput {
        ui::Entity<ui::InputState> input;
        core::Ulid comment;
        ui::Subscription entered;
    };
    // A comment being written on the words [anchor_start, anchor_end).
    struct NewComment {
        ui::Entity<ui::InputState> input;
        uint64_t anchor_start = 0;
        uint64_t anchor_end = 0;
        ui::Subscription entered;
    };

    // The pane of `view`, following its edits and the comment at its caret, with the comments
    // loaded and the one at the caret open.
    static ui::Entity<CommentsPane> create(ui::Entity<View> view, ui::Window& window, ui::App& app);

    ui::AnyElement render(ui::Window& window, ui::Context<CommentsPane>& cx);

    // Reads the comments anew; drops an unfinished new comment.
    void reload(ui::Window& window, ui::Context<CommentsPane>& cx);
    // The entries listed: all, or only the unresolved ones unless resolved ones are shown.
    std::vector<const core::AnchoredComment*> visible_comments() const;
    void open_comment(std::optional<core::Ulid> comment, ui::Window& window,
                      ui::Context<CommentsPane>& cx);
    // The window's add-comment command: a new-comment input over the selection, holding the
    // keyboard; false, changing nothing, without a selection.
    bool begin_new_comment(ui::Window& window, ui::Context<CommentsPane>& cx);
    // Enter in the new-comment input.
    void add_comment(ui::Window& window, ui::Context<CommentsPane>& cx);
    // Enter in the reply input.
    void reply(ui::Window& window, ui::Context<CommentsPane>& cx);
    void resolve(const core::Ulid& comment, ui::Context<CommentsPane>& cx);
    void reopen(const core::Ulid& comment, ui::Context<CommentsPane>& cx);
    // Shows the resolved comments, when there are any, or hides them.
    void set_show_resolved(bool on, ui::Context<CommentsPane>& cx);
    void set_hovered(const core::Ulid& comment, bool hovered, ui::Context<CommentsPane>& cx);
    // A click on an entry: it opens, and the view pins it as the comment at its caret.
    void select_comment(const core::Ulid& comment, ui::Window& window,
                        ui::Context<CommentsPane>& cx);
    // Escape: drops the comment being written; false when there was none.
    bool cancel_new_comment(ui::Window& window, ui::Context<CommentsPane>& cx);
    void focus(ui::Window& window, ui::Context<CommentsPane>& cx);

    const std::optional<core::Ulid>& opened() const { return open_comment_; }
    const std::optional<core::Ulid>& hovered() const { return hovered_comment_; }
    const core::Author& author() const { return author_; }
    const ui::FocusHandle& focus_handle() const { return focus_; }
    const ui::Entity<View>& view() const { return view_; }
    const std::optional<ReplyInput>& reply_input() const { return reply_input_; }
    const std::optional<NewComment>& new_comment() const { return new_comment_; }
    const std::vector<core::AnchoredComment>& entries() const { return entries_; }
    bool show_resolved() const { return show_resolved_; }
    bool any_resolved() const;

private:
    explicit CommentsPane(ui::Entity<View> view);

    void focus_document(ui::Window& window, ui::App& app) const;
    bool is_listed(const core::Ulid& comment) const;
    void forget_unlisted_hover();

    std::optional<core::Ulid> open_comment_;
    std::optional<core::Ulid> hovered_comment_;
    core::Author author_;
    ui::FocusHandle focus_;
    ui::Entity<View> view_;
    std::optional<ReplyInput> reply_input_;
    std::optional<NewComment> new_comment_;
    std::vector<core::AnchoredComment> entries_;
    ui::Subscription view_changes_;
    ui::Subscription comment_at_caret_;
    bool show_resolved_ = false;
};

}  // namespace penloft::app::comments_pane
