// Which comment the caret stands in, and the record that reports when that changes. The comments
// pane may pin an answer at the caret as it stands; the pin holds until the caret moves.
// Pure values; main thread with the session.
#pragma once

#include <optional>

#include "penloft/core/model/document.h"
#include "penloft/core/model/projection.h"

namespace penloft::canvas::document {

struct CommentOverride {
    // May pin the absence of a comment as well as a comment.
    std::optional<core::Ulid> value;
    std::optional<core::TextPosition> pinned_caret;
};

// The pinned answer while the caret is where it was pinned; else, of the anchors of the caret's
// node holding the caret (both ends included), the one that starts last (the later one listed on
// equal starts).
std::optional<core::Ulid> comment_at_caret(const std::optional<CommentOverride>& pinned,
                                           const std::optional<core::TextPosition>& caret,
                                           const core::AnchorsMap& anchors);

class CommentAtCaret {
public:
    const std::optional<core::Ulid>& current() const { return current_; }
    const std::optional<CommentOverride>& pinned() const { return pinned_; }
    // Pins `value` at `caret`, which becomes the current answer.
    void pin(std::optional<core::Ulid> value, std::optional<core::TextPosition> caret);

    // Drops a pin the caret has left, and answers the new comment at the caret when it differs
    // from the one last reported (an outer none when nothing changed).
    std::optional<std::optional<core::Ulid>> track(const std::optional<core::TextPosition>& caret,
                                                   const core::AnchorsMap& anchors);

private:
    std::optional<core::Ulid> current_;
    std::optional<CommentOverride> pinned_;
};

}  // namespace penloft::canvas::document
