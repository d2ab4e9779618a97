// The comment the caret stands in, commenting a range, moving between comments, and where a
// comment's anchor sits beside the main column.
#include <algorithm>

#include "penloft/canvas/document/document_view.h"

namespace penloft::canvas::document {

void DocumentView::track_comment_at_caret(ui::Context<DocumentView>& cx) {
    if (auto changed = comments_.track(session_.caret(), session_.document().anchors)) {
        cx.emit(CommentAtCaretChanged{*changed});
    }
}

// The record takes the value as already reported, so pinning redraws the view but emits no
// CommentAtCaretChanged.
void DocumentView::pin_comment(std::optional<core::Ulid> comment, ui::Context<DocumentView>& cx) {
    comments_.pin(comment, session_.caret());
    cx.notify();
}

core::SessionResult<core::Ulid> DocumentView::comment_range(uint64_t start, uint64_t end,
                                                            core::Author author, std::string body,
                                                            ui::Context<DocumentView>& cx) {
    // The caret goes to the start first, and the path of choice points is taken there, before the
    // move to the end extends the selection that the session then comments.
    if (set_caret(start, true)) {
        anchor_path_ = caret_cursor();
        move_caret_to(end, false, true, false, cx);
    }
    auto added = session_.add_comment_at(author, std::move(body));
    if (!added) return added;
    refresh(cx);
    // Cleared after the refresh, so that no caret reveal requested by the steps above is left for
    // the next frame.
    reveal_->caret = false;
    return added;
}

void DocumentView::next_comment(ui::Context<DocumentView>& cx) {
    const auto found = session_.next_comment(document_offset());
    // A comment with no visible range offers no place to go: the caret stays and no event is sent.
    if (!found || found->visible.empty()) return;
    marked_range_.reset();
    goal_x_.reset();
    // The search ran on the session's own projection, so its offsets are the main column's; the
    // caret must be there before the move resolves them.
    column_ = Column{};
    move_caret_to(found->visible.front().start, true, false, false, cx);
    cx.emit(ViewEvent::CommentReached);
}

void DocumentView::previous_comment(ui::Context<DocumentView>& cx) {
    const auto found = session_.previous_comment(document_offset());
    if (!found || found->visible.empty()) return;
    marked_range_.reset();
    goal_x_.reset();
    column_ = Column{};
    move_caret_to(found->visible.front().start, true, false, false, cx);
    cx.emit(ViewEvent::CommentReached);
}

std::optional<float> DocumentView::comment_hook(uint64_t offset) const {
    const auto blocks = geometry_->main_blocks();
    // Block positions are used only while the geometry is fresh; otherwise there is no answer
    // rather than an outdated height.
    if (!geometry_->fresh || blocks.empty()) return std::nullopt;
    const uint64_t byte = shown()->byte_of_char(std::min(offset, shown()->utf8.chars));
    return blocks::caret_point(blocks, byte, true).y + geometry_->main_area.origin.y;
}

}  // namespace penloft::canvas::document
