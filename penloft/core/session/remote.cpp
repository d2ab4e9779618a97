// Edits of other peers enter without a step; the caret and the selection stay on their text.
#include <utility>

#include "penloft/core/model/clock.h"
#include "penloft/core/model/cursor.h"
#include "penloft/core/session/session.h"
#include "penloft/core/session/state_changes.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core {

SessionResult<void> Session::apply_remote(vorn::ByteSpan bytes,
                                          const std::optional<vorn::Frontiers>& version) {
    const vorn::Frontiers state = peer_.doc().state_frontiers();
    const bool stays = version && frontiers_ids(*version) == frontiers_ids(state);
    // Detached, the peer's state does not take the bytes, and no look at what they do to it
    // can be had: they are tried on a copy while the peer still shows them.
    if (stays) TRY(peer_.try_import(bytes));
    auto before = projection();
    struct Stash {
        uint64_t position;
        std::optional<NodeCursor> anchor;
        bool forward;
    };
    std::optional<Stash> caret_stash;
    if (caret_) {
        auto anchor = peer_.cursor_at(*caret_, caret_forward_);
        caret_stash = Stash{caret_offset(*before), anchor ? std::optional(*anchor) : std::nullopt,
                            caret_forward_};
    }
    const auto anchors = anchor_unshown_caret(*before);
    const auto snapshot = configuration_snapshot_;
    struct SelectionStash {
        uint64_t anchor;
        bool anchor_first;
        std::optional<NodeCursor> engine_anchor;
    };
    std::optional<SelectionStash> selection_stash;
    if (selection_) {
        const auto counted =
            snapshot
                ? std::make_shared<const Projection>(Projection::build(document_.root, *snapshot))
                : before;
        const bool anchor_first = selection_->anchor <= selection_->head;
        std::optional<NodeCursor> engine_anchor;
        if (const auto at = cursor::position_of(*counted, selection_->anchor, anchor_first)) {
            if (auto made = peer_.cursor_at(*at, anchor_first)) engine_anchor = *made;
        }
        selection_stash = SelectionStash{selection_->anchor, anchor_first, engine_anchor};
    }

    // Let go before the import: a projection nobody else holds is patched in place, not copied.
    before.reset();
    if (stays && !peer_.doc().is_detached()) {
        vorn::set_detached_editing(peer_.doc(), true);
        vorn::detach(peer_.doc());
    }
    TRY(stays ? peer_.import(bytes) : peer_.import_readable(bytes));
    // The remote changes never count into a local step; bytes refused leave it open.
    if (!pending_steps_.empty()) {
        if (pending_steps_.back().open) pending_steps_.back().version = state;
        pending_steps_.back().open = false;
    }
    const auto gathered = gather_imported_document();
    // A joined document whose content has not arrived yet shows its empty document still.
    if (gathered && !*gathered) {
        end_merging();
        return {};
    }
    // Changes to texts alone give no two nodes one ULID.
    if (!state_changes_->seen().texts_only()) part_shared_ulids();
    std::optional<SessionError> moved;
    if (!gathered) moved = gathered.error();
    if (version && !stays) {
        if (auto gone = vorn::go_to_version(peer_.doc(), *version, clock::new_peer_id()); !gone) {
            moved = std::holds_alternative<vorn::VersionUnreachable>(gone.error())
                        ? SessionError(Error(Error::Unreachable{}))
                        : SessionError(Error(std::get<vorn::VornError>(gone.error())));
        }
    }
    refresh_projection();
    const auto after = projection();

    bool caret_from_anchor = false;
    if (caret_stash) {
        const auto former = std::exchange(caret_, std::nullopt);
        if (caret_stash->anchor) {
            auto at = peer_.cursor_position(*caret_stash->anchor);
            if (at && (anchors ? caret_fits(at->node, at->offset)
                               : after->text_entry_at(*at) != nullptr)) {
                caret_ = *at;
                caret_from_anchor = true;
            }
        }
        if (!caret_ && anchors) {
            caret_ = restore_unshown_caret(*anchors, *after);
        } else if (!caret_) {
            caret_ = resolve_position(*after, std::min(caret_stash->position, after->len),
                                      caret_stash->forward);
        }
        if (caret_ != former) typing_marks_.reset();
    }
    if (selection_stash) {
        const auto counted =
            snapshot
                ? std::make_shared<const Projection>(Projection::build(document_.root, *snapshot))
                : after;
        const bool caret_survived = caret_stash && (caret_from_anchor || !caret_stash->anchor);
        if (caret_ && counted->text_entry_at(*caret_) && caret_survived) {
            const uint64_t head = projected_offset(*counted, *caret_);
            uint64_t anchor = head;
            std::optional<CaretPosition> resolved;
            if (selection_stash->engine_anchor) {
                if (auto at = peer_.cursor_position(*selection_stash->engine_anchor);
                    at && counted->text_entry_at(*at))
                    resolved = *at;
            }
            if (!resolved) {
                resolved =
                    resolve_position(*counted, std::min(selection_stash->anchor, counted->len),
                                     selection_stash->anchor_first);
            }
            if (resolved) anchor = projected_offset(*counted, *resolved);
            selection_ = Selection{anchor, head};
            configuration_snapshot_ = snapshot;
        } else {
            selection_.reset();
            configuration_snapshot_.reset();
            alt_context_.reset();
        }
    }
    end_merging();
    if (moved) return std::unexpected(*moved);
    return {};
}

}  // namespace penloft::core
