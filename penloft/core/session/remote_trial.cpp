// Remote bytes are tried on a copy of the peer first: bytes that import but leave no document
// that can be read would otherwise reach the peer, and no import can be taken back.
#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"
#include "vorn/doc/export.h"

namespace penloft::core {

SessionResult<void> Session::try_remote(vorn::ByteSpan bytes) const {
    Peer trial = Peer::create(clock::new_peer_id());
    auto snapshot = vorn::export_(peer_.doc(), vorn::ExportMode::snapshot());
    if (!snapshot) return std::unexpected(Error(std::move(snapshot).error()));
    TRY(trial.import(*snapshot));
    TRY(trial.import(bytes));
    // As the session gathers what peers wrote apart; a joined document may still wait for
    // its content.
    TRY(trial.gather_top_sequences());
    if (auto read = trial.document(); !read && !read.error().get<Error::NoDocument>())
        return std::unexpected(std::move(read).error());
    return {};
}

}  // namespace penloft::core
