// Steps: each edit records its step before it changes the document; a run of one keystroke
// kind folds into one step and one undo item.
#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

void Session::commit(StepKind kind) {
    if (kind != StepKind::Typing) typing_marks_.reset();
    if (in_compound_) return;
    if (is_keystroke(kind) && last_kind_ == kind) return;
    if (undo_group_open_) {
        undo_.manager->group_end();
        undo_group_open_ = false;
    }
    remember_caret();
    // A refused group leaves the change to the undo manager outside a group.
    undo_group_open_ = undo_.manager->group_start().has_value();
    record_step(kind);
    typed_run_ = 0;
    last_kind_ = kind;
}

void Session::record_step(StepKind kind) {
    const vorn::Frontiers version = peer_.doc().state_frontiers();
    if (!pending_steps_.empty() && pending_steps_.back().open) pending_steps_.back().version = version;
    pending_steps_.push_back({std::nullopt, version, clock::now(), true, kind});
}

void Session::remember_caret() {
    std::optional<vorn::PositionedCursor> anchor;
    if (caret_) anchor = caret_to_record(peer_, *caret_, caret_forward_);
    undo_.cell->remember(std::move(anchor), caret_forward_);
}

void Session::end_merging() {
    if (undo_group_open_) {
        undo_.manager->group_end();
        undo_group_open_ = false;
    }
    last_kind_.reset();
}

}  // namespace penloft::core
