// Going to a step of the history: the session's steps go in first, then the document moves.
#include "penloft/core/session/session.h"

#include <optional>

#include "penloft/core/fatal.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/session/state_changes.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core {

HistoryResult<GoneToStep> Session::go_to_step(History& history, const Ulid& step) {
    write_steps(history);
    // A step read from a file can name a version at which the engine holds no document (before
    // it was made, or inside the change that made it): the move is then taken back.
    const History kept = history;
    const vorn::Frontiers shown = peer_.doc().state_frontiers();
    const bool was_detached = peer_.doc().is_detached();
    auto gone = history.go_to_step(peer_.doc(), step);
    if (!gone) return gone;
    end_merging();
    pending_steps_.clear();
    // As refresh_projection does, with a peer that may hold no document.
    std::optional<Error> unreadable;
    if (auto caught_up = catch_up_with_peer(); !caught_up) {
        unreadable = std::move(caught_up).error();
        history = kept;
        if (!was_detached) {
            vorn::checkout_to_latest(peer_.doc());
        } else if (!vorn::checkout_for_editing(peer_.doc(), shown, clock::new_peer_id())) {
            fatal("a session goes back to the version it showed");
        }
        if (!read_document_anew()) fatal("a loaded peer holds its document");
    }
    state_changes_->clear();
    ++revision_;
    edit_log_.clear();
    edit_log_base_ = revision_;
    if (unreadable) return std::unexpected(HistoryError(std::move(*unreadable)));
    return gone;
}

}  // namespace penloft::core
