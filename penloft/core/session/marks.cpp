// Marks: toggling one over the selection's text, or over the next typed text at a bare caret.
#include <algorithm>

#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

// Whether one range of the mark holds the whole piece; ranges that merely touch do not.
bool covered(const MarksMap& marks, const TextSegment& piece, Mark mark) {
    return std::ranges::any_of(node_marks(marks, piece.node), [&](const MarkRange& range) {
        return range.mark == mark && range.start <= piece.start && range.end >= piece.end;
    });
}

}  // namespace

// True means the document changed. At a bare caret only the marks for the next typed text change,
// and the result is false without a step being made.
SessionResult<bool> Session::toggle_mark(Mark mark) {
    const std::vector<TextSegment> pieces = selection_segments();
    if (pieces.empty()) {
        if (!caret_) return false;
        // Starting from the marks already in force at the caret lets a toggle add or take away one
        // and keep the others.
        std::vector<Mark> marks = marks_at_caret();
        if (const auto it = std::ranges::find(marks, mark); it != marks.end()) {
            marks.erase(it);
        } else {
            marks.push_back(mark);
            std::ranges::sort(marks);
        }
        typing_marks_ = TypingMarks{caret_->node, caret_->offset, std::move(marks)};
        return false;
    }
    // One piece without the mark is enough to set it on all of them; only a selection that is
    // covered throughout loses it.
    const bool set = !std::ranges::all_of(
        pieces, [&](const TextSegment& piece) { return covered(document_.marks, piece, mark); });
    commit(StepKind::Mark);
    TRY(peer_.set_mark(pieces, mark, set));
    refresh_projection();
    return true;
}

std::vector<Mark> Session::marks_at_caret() const {
    if (!caret_) return {};
    // Typing marks hold only for the exact node and offset they were made at. An empty list still
    // counts, and overrides the marks of the text before the caret.
    if (typing_marks_ && typing_marks_->node == caret_->node &&
        typing_marks_->offset == caret_->offset) {
        return typing_marks_->marks;
    }
    if (caret_->offset == 0) return {};
    std::vector<Mark> marks;
    for (const MarkRange& range : node_marks(document_.marks, caret_->node)) {
        // The char before the caret decides: at offset 5 it is char 4, so a range [2,5) applies
        // and [5,8) does not. The search through `marks` keeps a mark with several ranges from
        // being listed twice.
        if (range.start <= caret_->offset - 1 && caret_->offset - 1 < range.end &&
            std::ranges::find(marks, range.mark) == marks.end()) {
            marks.push_back(range.mark);
        }
    }
    std::ranges::sort(marks);
    return marks;
}

std::vector<Mark> Session::marks_over_selection() const {
    const std::vector<TextSegment> pieces = selection_segments();
    std::vector<Mark> marks;
    // Without this return, a check over no pieces would hold for every mark.
    if (pieces.empty()) return marks;
    for (const Mark mark : all_marks) {
        if (std::ranges::all_of(pieces, [&](const TextSegment& piece) {
                return covered(document_.marks, piece, mark);
            })) {
            marks.push_back(mark);
        }
    }
    return marks;
}

}  // namespace penloft::core
