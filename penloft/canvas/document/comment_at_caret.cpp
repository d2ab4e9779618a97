/*
 * Finds the innermost comment around the caret and reports changes of it, with a pinned answer
 * taking precedence until the caret moves.
 */
#include "penloft/canvas/document/comment_at_caret.h"

namespace penloft::canvas::document {

std::optional<core::Ulid> comment_at_caret(const std::optional<CommentOverride>& pinned,
                                           const std::optional<core::TextPosition>& caret,
                                           const core::AnchorsMap& anchors) {
    if (pinned && pinned->pinned_caret == caret) return pinned->value;
    if (!caret) return std::nullopt;
    const auto found = anchors.find(caret->node);
    if (found == anchors.end()) return std::nullopt;
    const core::CommentAnchor* best = nullptr;
    for (const auto& anchor : found->second) {
        // Of anchors 0 to 20 and 5 to 10, a caret at 7 gives the second and one at 15 the first.
        if (anchor.start <= caret->offset && caret->offset <= anchor.end &&
            (best == nullptr || anchor.start >= best->start)) {
            best = &anchor;
        }
    }
    if (best == nullptr) return std::nullopt;
    return best->comment;
}

void CommentAtCaret::pin(std::optional<core::Ulid> value, std::optional<core::TextPosition> caret) {
    // Setting the current answer too keeps the next track at this caret from reporting the pinned
    // value as a change.
    current_ = value;
    pinned_ = CommentOverride{value, caret};
}

std::optional<std::optional<core::Ulid>> CommentAtCaret::track(
    const std::optional<core::TextPosition>& caret, const core::AnchorsMap& anchors) {
    if (pinned_ && pinned_->pinned_caret != caret) pinned_.reset();
    auto now = comment_at_caret(pinned_, caret, anchors);
    if (now == current_) return std::nullopt;
    current_ = now;
    // An empty `now` is wrapped, not lost: the caller sees a change to no comment.
    return now;
}

}  // namespace penloft::canvas::document
