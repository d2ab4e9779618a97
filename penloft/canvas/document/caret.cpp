// The caret and the selection: where a caret move lands, in which column, on which side of a
// wrap, and the steps every move ends with.
#include <algorithm>

#include "penloft/canvas/document/document_view.h"
#include "penloft/core/model/cursor.h"
#include "penloft/shared/document/keep_within_takes.h"
#include "ui/core/fatal.h"

namespace penloft::canvas::document {

namespace {

// std::clamp is undefined when the lower bound is above the upper one, so a reversed range stops
// the program first.
uint64_t clamp_into_panel(const StackPanel& panel, uint64_t offset) {
    if (panel.start > panel.end) ui::fatal("a take-stack panel's range runs backwards");
    return std::clamp(offset, panel.start, panel.end);
}

bool holds(const std::vector<core::Ulid>& ids, const core::Ulid& id) {
    return std::ranges::find(ids, id) != ids.end();
}

}  // namespace

// Measured in the session's own projection, whereas caret_offset measures in the projection of the
// column the caret is in. The two can differ when the column shows other takes.
uint64_t DocumentView::document_offset() const {
    const auto& caret = session_.caret();
    if (!caret) return 0;
    return core::projected_offset(*session_.projection(), *caret);
}

uint64_t DocumentView::caret_offset() const {
    const auto& caret = session_.caret();
    if (!caret) return 0;
    const ColumnView view = column_view();
    // A caret whose node has no text entry in the panel's projection is reported at the panel's
    // start, so callers get an offset within the panel.
    if (view.panel != nullptr && view.projection->text_entry_at(*caret) == nullptr) {
        return view.panel->start;
    }
    return core::projected_offset(*view.projection, *caret);
}

std::vector<core::Ulid> DocumentView::caret_cursor() const {
    const auto& caret = session_.caret();
    if (!caret) return {};
    return column_view().projection->alts_at(*caret);
}

// A column without its own configuration leaves the placing to the session. Otherwise the offset
// is resolved in the column's projection and stored as a node position. False means that no
// position was found and the caret has not moved.
bool DocumentView::set_caret(uint64_t offset, bool side) {
    const ColumnView view = column_view();
    if (!view.configuration) {
        session_.place_caret(offset, side);
        return true;
    }
    if (view.panel != nullptr) offset = clamp_into_panel(*view.panel, offset);
    const auto& projection = *view.projection;
    const uint64_t capped = std::min(offset, projection.len);
    auto position = core::resolve_position(projection, capped, side);
    // At a panel's edge one offset can mean the end of the text before the choice point or the
    // start of the take. If the wanted side lands outside the stacked choice point, the other side
    // is tried.
    const bool in_stacked_alt = position && (view.panel == nullptr ||
                                             holds(projection.alts_at(*position), stack_->alternative));
    if (!in_stacked_alt) position = core::resolve_position(projection, capped, !side);
    if (!position) return false;
    session_.set_cursor(position->node, position->offset);
    return true;
}

void DocumentView::move_caret_to(uint64_t offset, bool affinity, bool extend, bool raw,
                                 ui::Context<DocumentView>& cx) {
    const ColumnView view = column_view();
    if (view.panel != nullptr) offset = clamp_into_panel(*view.panel, offset);
    if (!extend) {
        if (!set_caret(offset, affinity)) return;
    } else {
        // A selection that exists keeps its anchor, and anchor_path_ still describes it. Without
        // one, both are taken from the caret as it stands, so this must come before the caret is
        // moved.
        uint64_t anchor = 0;
        if (const auto& selection = session_.selection()) {
            anchor = selection->anchor;
        } else {
            anchor_path_ = caret_cursor();
            anchor = caret_offset();
        }
        uint64_t head = offset;
        bool side = affinity;
        if (!raw) {
            head = shared::document::keep_within_takes(session_.document(), *view.projection,
                                                       anchor_path_, anchor, offset);
            // When the head was held at another offset, the side follows the correction. Asked for
            // 30 and held at 24, it takes the side before 24; pushed forward instead, it takes the
            // side after. `raw` skips all this and uses the offset as given.
            if (head < offset) side = false;
            if (head > offset) side = true;
        }
        session_.move_caret(view.configuration, anchor, head, side);
    }
    after_caret_move(affinity, cx);
    follow_caret(cx);
    track_comment_at_caret(cx);
    cx.emit(ViewChange(CaretMoved{}));
    cx.notify();
}

// The steps shared by move_caret_to and the plain character move. A new way of moving the caret
// has to call this too, or the affinity would be stale and the caret would not be scrolled into
// view.
void DocumentView::after_caret_move(bool affinity, ui::Context<DocumentView>& cx) {
    release_typing_word();
    affinity_ = affinity;
    reveal_->caret = true;
    restart_blink(cx);
}

// Moves one character and keeps the exact node position found for it, so the caret can stand on
// either side of a take's edge. Nothing moves when there is no caret or its node has no text entry
// in this column.
void DocumentView::move_by_chars(int direction, bool extend, ui::Context<DocumentView>& cx) {
    goal_x_.reset();
    const ColumnView view = column_view();
    const auto& caret = session_.caret();
    const auto& projection = *view.projection;
    if (!caret || projection.text_entry_at(*caret) == nullptr) return;
    const bool forward = direction > 0;
    const uint64_t at = core::projected_offset(projection, *caret);
    // Stops at both ends of the projection, which also keeps `at - 1` from wrapping below zero.
    if (forward ? at >= projection.len : at == 0) return;
    auto position = core::cursor::position_of(projection, forward ? at + 1 : at - 1, forward);
    if (!position) return;
    const uint64_t target = core::projected_offset(projection, *position);
    if (view.panel != nullptr) {
        if (target < view.panel->start || target > view.panel->end) return;
        if (!holds(projection.alts_at(*position), stack_->alternative)) {
            // The target is within the panel's range but the position belongs to text outside the
            // choice point, so the other side of the same offset is tried. If that is where the
            // caret already stands, there is no move to make.
            position = core::cursor::position_of(projection, target, !forward);
            if (!position || *position == *caret ||
                !holds(projection.alts_at(*position), stack_->alternative)) {
                return;
            }
        }
    }
    if (extend) {
        move_caret_to(target, forward, true, false, cx);
        return;
    }
    // Set directly and not through move_caret_to, which would resolve the offset afresh and could
    // pick another node at the same offset.
    session_.set_cursor(position->node, position->offset);
    after_caret_move(forward, cx);
    track_comment_at_caret(cx);
    cx.notify();
}

}  // namespace penloft::canvas::document
