// Going to a step of the history: the session's steps go in first, then the document moves.
#include "penloft/core/session/session.h"

namespace penloft::core {

HistoryResult<GoneToStep> Session::go_to_step(History& history, const Ulid& step) {
    write_steps(history);
    auto gone = history.go_to_step(peer_.doc(), step);
    if (!gone) return gone;
    end_merging();
    pending_steps_.clear();
    refresh_projection();
    return gone;
}

}  // namespace penloft::core
