// Undo and redo take back or restore whole steps, each followed by the caret its item carried.
#include <algorithm>

#include "penloft/core/model/node_reader.h"
#include "penloft/core/session/session.h"
#include "penloft/core/session/state_changes.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core {

bool Session::undo() {
    return undo_or_redo(false);
}

bool Session::redo() {
    return undo_or_redo(true);
}

bool Session::can_undo() const {
    return undo_.manager->can_undo();
}

namespace {

// Whether every node the changes since the last read created, moved or changed reads as the
// document reads it; the whole document is read when the changes were not followed.
bool touched_nodes_readable(const Peer& peer, const ChangedState& changed) {
    if (changed.other || peer.doc().pending_txn_len() > 0) return peer.document().has_value();
    MarksMap marks;
    const auto readable = [&](vorn::TreeID node) {
        // A node gone, or never held, is not read.
        const auto deleted = peer.tree().is_node_deleted(node);
        return !deleted || *deleted || read_node_alone(peer, node, marks, nullptr).has_value();
    };
    for (const vorn::TreeDiffItem& item : changed.tree) {
        if (!item.action.get<vorn::TreeDiffAction::Delete>() && !readable(item.target))
            return false;
    }
    return std::ranges::all_of(changed.metas, readable);
}

}  // namespace

bool Session::undo_or_redo(bool redo) {
    end_merging();
    remember_caret();
    record_step(redo ? StepKind::Redone : StepKind::Undone);
    const auto anchors = anchor_unshown_caret(*projection());
    const auto done = peer_.revert_step(undo_, redo);
    // An engine failure is not reported: nothing was undone, the document is as it was.
    const bool changed = done && *done;
    if (done) vorn::detach_if_state_behind(peer_.doc());
    // Undoing a move puts nodes back under the parent they left, which may be a top sequence
    // that gathering a joined document emptied and nobody reads: gather them again.
    if (changed) (void)gather_imported_document();
    // Whatever undo brought back empty would leave no document to read; it holds nothing, and
    // dropping it is no step of the writer's to undo.
    // Changes to texts alone leave every node readable, and no two sharing a ULID.
    const bool texts_only = state_changes_->seen().texts_only();
    if (changed && !texts_only && !touched_nodes_readable(peer_, state_changes_->seen()))
        (void)edit_apart([](Peer& copy) { return copy.drop_empty_nodes(); });
    if (changed && !texts_only) part_shared_ulids();
    const UndoCaret restored = caret_after_undo(*undo_.cell, peer_, changed);
    if (std::holds_alternative<UndoCaret::NothingUndone>(restored.value)) return false;

    refresh_projection();
    const auto shown = projection();
    bool forward = true;
    std::optional<CaretPosition> placed;
    if (const auto* at = std::get_if<UndoCaret::Position>(&restored.value)) {
        forward = at->affinity;
        const CaretPosition candidate{at->node, at->offset};
        // A caret that stood in an unshown take may come back into one.
        if (anchors ? caret_fits(candidate.node, candidate.offset)
                    : shown->text_entry_at(candidate) != nullptr)
            placed = candidate;
    } else {
        forward = std::get<UndoCaret::NoPosition>(restored.value).affinity;
    }
    if (!placed && anchors) {
        placed = restore_unshown_caret(*anchors, *shown);
    } else if (!placed) {
        placed = resolve_position(*shown, std::min(caret_offset(*shown), shown->len), forward);
    }
    caret_ = placed;
    caret_forward_ = forward;
    selection_.reset();
    alt_context_.reset();
    typing_marks_.reset();
    last_kind_.reset();
    return true;
}

}  // namespace penloft::core
